#include "gmail/Endpoints.h"

#include <optional>

namespace {
std::optional<Endpoints> installed;
}

Endpoints Endpoints::current() { return installed.value_or(Endpoints{}); }
void Endpoints::use(const Endpoints &endpoints) { installed = endpoints; }
void Endpoints::reset() { installed.reset(); }
