// The main function of every test program.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gateway/gateway_endpoint.h"
#include "support/gateway_sim_process.h"

int main(int argc, char** argv) {
  // A program a test starts (valo, valo-cli) reaches no gateway unless the test names its
  // own simulator: nothing can listen on port 0. Without this a forgotten simulator would
  // send the program to the built-in demo ports, where a demo or another run may listen.
  ::setenv(valo::kGatewayUrlVariable, valo::test::kNoGatewayUrl, 1);
  ::setenv(valo::kEchoUrl1Variable, valo::test::kNoEchoUrl, 1);
  ::setenv(valo::kEchoUrl2Variable, valo::test::kNoEchoUrl, 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
