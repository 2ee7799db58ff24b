// The end of the process: the handler main.cpp sets (restore the terminal,
// exit), or, in the tests, an exception that the test catches.
#include <cstdlib>
#include <functional>
#include <string>

#include "pc/host/virtual_pc.h"

namespace host {
namespace {

std::function<void(int, const std::string&)>& EndHandler() {
  static std::function<void(int, const std::string&)> handler;
  return handler;
}

}  // namespace

void SetProcessEndHandler(
    std::function<void(int exitCode, const std::string& errorMessage)> handler) {
  EndHandler() = std::move(handler);
}

}  // namespace host

void EndProcess(uint8_t exitCode, const char* errorMessage) {
  std::string message = errorMessage == nullptr ? "" : errorMessage;
  if (host::EndHandler()) {
    host::EndHandler()(exitCode, message);
    std::abort();  // the handler must not return
  }
  throw host::ProcessEnded{exitCode, message};
}
