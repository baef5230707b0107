// Hiding credentials of URLs in text that is shown to people.
#pragma once

#include <string>
#include <string_view>

namespace quorl {

// Replaces the password of every "scheme://user:password@host" in `text` with
// "****" ("https://user:****@host/..."). A URL ends at white space or a
// quote; its password runs from the first ":" to its last "@", so a password
// written with "/", "?", "#" or "@" in it stays hidden too. Text without
// credentials is returned unchanged.
std::string redact_credentials(std::string_view text);

}  // namespace quorl
