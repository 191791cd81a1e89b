#include "BuildInputs.h"

#include <algorithm>

namespace platform {

namespace {

BuildInputRecorder*& Current() {
  thread_local BuildInputRecorder* current = nullptr;
  return current;
}

}  // namespace

BuildInputRecorder::BuildInputRecorder() : outer_(Current()) { Current() = this; }

BuildInputRecorder::~BuildInputRecorder() { Current() = outer_; }

void NoteBuildInput(const std::string& path) {
  // Every recorder that is open hears of the file: a nested one must not hide it from the
  // build's own.
  for (BuildInputRecorder* r = Current(); r; r = r->outer_)
    if (std::find(r->files_.begin(), r->files_.end(), path) == r->files_.end()) r->files_.push_back(path);
}

}  // namespace platform
