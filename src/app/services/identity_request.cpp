/*
 * Runs a blocking question on one worker thread and hands the answer to the UI thread as a signal.
 */
#include "app/services/identity_request.h"

#include <string>

namespace kestrune {
IdentityRequest::IdentityRequest(IdentityStore& identity)
    : IdentityRequest([&identity] { return identity.Get(); }) {}

IdentityRequest::IdentityRequest(std::function<std::string()> ask)
    : ask_(std::move(ask)), target_([this](Message& message) { OnMessage(message); }, [](int) {}) {}

IdentityRequest::~IdentityRequest() = default;

bool IdentityRequest::Start() {
  // The thread counts as started until OnMessage joins it, so a second caller shares the answer on
  // its way.
  if (thread_.Started()) {
    return true;
  }
  return thread_.Start([this] {
    target_.Post(MakeMessage(UM_IDENTITY_DONE, 0, 0, ask_()));
    return 0;
  });
}

void IdentityRequest::OnMessage(Message& message) {
  if (message.id != UM_IDENTITY_DONE) {
    return;
  }
  thread_.Join();
  const std::string* identity = message.PayloadAs<std::string>();
  Q_EMIT Arrived(identity != nullptr ? QString::fromStdString(*identity) : QString());
}

}  // namespace kestrune
