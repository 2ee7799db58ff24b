// The host's file support, its injected faults: a test makes the writes of
// a replacement stop after a given number of bytes with a given error, to
// see what a failed save leaves behind.
#include "pc/host/machine.h"
#include "pc/host/open_files.h"

namespace host {
namespace files {

DosError WriteNewBytes(int descriptor, const uint8_t* bytes, size_t count, int& failure) {
  FileState& state = Files();
  if (state.failingWrites && count > state.writeBudget) {
    size_t part = state.writeBudget;
    state.writeBudget = 0;
    DosError error = WriteAll(descriptor, bytes, part, failure);
    if (error != DosOk) return error;
    failure = ErrnoOf(state.writeError);
    return state.writeError;
  }
  if (state.failingWrites) state.writeBudget -= count;
  return WriteAll(descriptor, bytes, count, failure);
}

}  // namespace files

void FailWritesAfter(size_t bytesWritten, DosError error) {
  files::Files().failingWrites = true;
  files::Files().writeBudget = bytesWritten;
  files::Files().writeError = error;
}

}  // namespace host
