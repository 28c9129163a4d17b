// SPDX-License-Identifier: MIT
#include "view/page.hpp"

namespace boardsim {
namespace {

// Builds the page as one document by replacing the tags in index.html that name the style sheet
// and script with those files' content. A tag must match byte for byte; otherwise the document
// keeps it and nothing is reported.
void put_in(std::string &document, std::string_view tag, std::string_view open,
            std::string_view content, std::string_view close) {
  size_t at = document.find(tag);
  if (at == std::string::npos) return;
  document.replace(at, tag.size(), std::string(open) + std::string(content) + std::string(close));
}

}  // namespace

std::string page_document() {
  std::string document(page_file("index.html"));
  put_in(document, R"(<link rel="stylesheet" href="view.css">)", "<style>\n", page_file("view.css"),
         "</style>");
  put_in(document, R"(<script src="view.js"></script>)", "<script>\n", page_file("view.js"),
         "</script>");
  return document;
}

}  // namespace boardsim
