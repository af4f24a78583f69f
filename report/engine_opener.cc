#include "report/engine_opener.h"

#include <utility>

namespace lanzhou::report {
namespace {

// Set once at a front end's start, before any run reads it.
PageOpenerFactory& Factory() {
  static PageOpenerFactory factory;
  return factory;
}

}  // namespace

void SetEngineCheckOpener(PageOpenerFactory factory) { Factory() = std::move(factory); }

const PageOpenerFactory& EngineCheckOpener() { return Factory(); }

}  // namespace lanzhou::report
