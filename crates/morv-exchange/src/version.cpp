// SPDX-License-Identifier: Apache-2.0
#include <morv/version.hpp>

namespace morv_exchange {

// Compiled into the library, so a program sees the version of the library it loaded, not of the
// headers it was built with.
std::string_view version() noexcept {
    return VERSION;
}

} // namespace morv_exchange
