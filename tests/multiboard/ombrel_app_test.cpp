// The example application of the ombrel unit, linked against libmorvek, run on the simulated
// unit by the boardsim command: what it printed and the board's state afterwards.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

struct Finished {
    int status;
    std::string out;
};

Finished boardsim(const std::string &args)
{
    Finished r{-1, {}};
    FILE *p = popen((std::string(BOARDSIM_TOOL) + " " + args + " 2>&1").c_str(), "r");
    if (p == nullptr)
        return r;
    char buf[512];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    const int s = pclose(p);
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return r;
}

// The state without the white space between its tokens.
std::string compact(const std::string &path)
{
    std::ifstream in(path);
    std::string out;
    for (char c; in.get(c);)
        if (c != ' ' && c != '\n')
            out += c;
    return out;
}

TEST(OmbrelApp, RunsOnTheSimulatedUnit)
{
    const std::string state = ::testing::TempDir() + "ombrel-app-state.json";
    const Finished r = boardsim("run --board dovan --set gpio.99=1 --state " + state + " -- " +
                           OMBREL_APP + " 0x5");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "Hostname: dovan\nboard_flag:3\nWatchdog timeout set to 10 seconds.\n"
                     "inputs: 0 1 0 0\nrun: 1\n");
    const std::string s = compact(state);
    const struct {
        const char *line;
        const char *shown;
    } lines[] = {
        {"144", "out\",\"value\":1"}, {"5", "out\",\"value\":0"}, {"138", "out\",\"value\":1"},
        {"81", "out\",\"value\":0"},  {"99", "in\",\"value\":1"}, {"148", "out\",\"value\":1"},
        {"57", "out\",\"value\":0"},  {"58", "out\",\"value\":1"},
    };
    for (const auto &l : lines)
        EXPECT_NE(s.find("\"" + std::string(l.line) + "\":{\"exported\":true,\"direction\":\"" +
                         l.shown),
                  std::string::npos)
            << l.line << " in " << s;
    // Armed, fed once, and still running after the program ended without stopping it.
    EXPECT_NE(s.find("\"/dev/watchdog\":{\"opens\":1,\"timeout\":10,\"running\":true,"
                     "\"keepalives\":1"),
              std::string::npos)
        << s;
}

TEST(OmbrelApp, RefusesAPatternItCannotShow)
{
    const Finished r = boardsim(std::string("run --board dovan -- ") + OMBREL_APP + " 16");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "ombrel_app: the pattern is a number from 0 to 15\n");
}

}  // namespace
