#include "platform/web/PageReader.h"

#include <future>

#include "platform/web/CurlPageReader.h"

namespace platform::web {

void PageReader::readOn(const std::string& address, std::shared_ptr<TaskQueue> queue, Completion completion) {
  startRead(address, [queue = std::move(queue), completion = std::move(completion)](Answer answer) mutable {
    queue->post([completion = std::move(completion), answer = std::move(answer)]() mutable {
      completion(std::move(answer));
    });
  });
}

PageReader::Answer PageReader::read(const std::string& address) {
  // The completion owns the promise: the reader's thread may still be inside set_value() when
  // this thread wakes and returns.
  auto promise = std::make_shared<std::promise<Answer>>();
  std::future<Answer> answered = promise->get_future();
  startRead(address, [promise](Answer answer) { promise->set_value(std::move(answer)); });
  return answered.get();
}

std::shared_ptr<PageReader> PageReader::platformDefault() {
  static const auto* reader = new std::shared_ptr<PageReader>(std::make_shared<CurlPageReader>());
  return *reader;
}

}  // namespace platform::web
