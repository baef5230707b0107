// Hiding credentials of URLs in text that is shown to people.
#pragma once

#include <string>
#include <string_view>

namespace quorl {

// Replaces the password of every "scheme://user:password@host" in `text` with
// "****" ("https://user:****@host/..."). Text without credentials is returned
// unchanged.
std::string redact_credentials(std::string_view text);

}  // namespace quorl
