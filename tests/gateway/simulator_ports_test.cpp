// The simulator's listeners: never a port shared with another program.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/gateway_sim_process.h"

namespace valo::test {
namespace {

TEST(SimulatorPortsTest, APortInUseIsRefused) {
  GatewaySimProcess first;
  ASSERT_TRUE(first.ready()) << first.error();
  const int ports[] = {first.httpsPort(), first.httpPort()};
  for (int taken : ports) {
    GatewaySimProcess::Options options;
    options.httpsPort = taken == first.httpsPort() ? taken : 0;
    options.httpPort = taken == first.httpPort() ? taken : 0;
    GatewaySimProcess second(options);
    EXPECT_FALSE(second.ready()) << "a second simulator shares port " << taken;
    EXPECT_NE(second.error().find("is another program using the port?"), std::string::npos)
        << second.error();
  }
  // The first one still answers every request alone.
  EXPECT_TRUE(first.ready());
  EXPECT_EQ(first.stop(), 0) << first.log();
}

// Asked for, the usage is the answer: on standard output, with success; a wrong option
// is a usage error on standard error.
TEST(SimulatorCommandLineTest, HelpIsAnAnswerAndAWrongOptionAnError) {
  struct Run {
    int status = -1;
    std::string out;
  };
  auto run = [](const std::string& arguments) {
    Run result;
    FILE* pipe = ::popen(
        ("'" + GatewaySimProcess::binaryPath() + "' " + arguments + " 2>/dev/null </dev/null")
            .c_str(),
        "r");
    if (pipe == nullptr) return result;
    char buffer[512];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  };
  for (const char* help : {"--help", "-h", "--port 0 --help"}) {
    const Run asked = run(help);
    EXPECT_EQ(asked.status, 0) << help;
    EXPECT_EQ(asked.out.rfind("usage: valo-gateway-sim [options]\n", 0), 0u) << asked.out;
  }
  const Run wrong = run("--bogus 1");
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
}

}  // namespace
}  // namespace valo::test
