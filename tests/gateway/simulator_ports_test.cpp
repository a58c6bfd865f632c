// The simulator's listeners: never a port shared with another program.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace valo::test
