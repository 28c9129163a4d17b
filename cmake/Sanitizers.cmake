# RTU_SANITIZE is handed to -fsanitize as it stands (address,undefined or thread).
if(RTU_SANITIZE)
  add_compile_options(-fsanitize=${RTU_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${RTU_SANITIZE})
endif()
