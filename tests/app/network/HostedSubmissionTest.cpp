// The device's submission over the hosted backend, against a loopback stand-in of the service:
// a duplicate check that fails or gets no answer in time ends the submission, nothing written.
#include <gtest/gtest.h>

#include "app/Network/NetworkHandler.h"
#include "tests/platform/services/hosted/HostedFixture.h"

namespace {

using wrenfold::ChannelRequest;
using wrenfold::NetworkHandler;
using Outcome = NetworkHandler::SubmitOutcome;

class HostedSubmissionTest : public testsupport::HostedFixture {
 protected:
  Outcome submit() {
    NetworkHandler network(hosted_.set);
    const ChannelRequest request{
        wrenfold::Channel{"NEW-ID", "tech", {"X"}, "listed", "https://t.me/listed", "user", 1700000000.5, 0}, "ME",
        ChannelRequest::Status::pending, 1700000000.5};
    std::optional<Outcome> outcome;
    network.submitRequest(request, *wrenfold::jsonObject(request), [&](Outcome o) { outcome = o; });
    waitFor([&] { return outcome.has_value(); });
    return outcome.value_or(Outcome::success);
  }
  size_t writes() const {
    size_t n = 0;
    for (const auto& request : service_.requests()) n += request.method == "PATCH";
    return n;
  }
};

TEST_F(HostedSubmissionTest, AFailedOrUnansweredDuplicateReadWritesNothing) {
  auto settings = service_.settings();
  settings.requestTimeout = std::chrono::milliseconds(300);
  open(settings);
  ASSERT_FALSE(signIn().has_value());
  struct Case {
    const char* why;
    std::function<void()> arrange;
  } cases[] = {
      {"the listed check is refused", [&] { service_.failNext("/channels", 503, R"({"error":"Service Unavailable"})"); }},
      {"the listed check gets no answer", [&] { service_.hold("/channels"); }},
      {"the request check is refused", [&] { service_.failNext("/channelRequest", 500, R"({"error":"boom"})"); }},
      {"the request check gets no answer", [&] { service_.hold("/channelRequest"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    c.arrange();
    EXPECT_EQ(submit(), Outcome::failure);
    service_.release();
    service_.clearFailures();
    EXPECT_EQ(writes(), 0u);
  }
  // With the service answering again, the same submission is written.
  EXPECT_EQ(submit(), Outcome::success);
  EXPECT_EQ(writes(), 1u);
}

}  // namespace
