// Hiding credentials in text that is shown to people.
#pragma once

#include <string>
#include <string_view>

namespace quorl {

// Remembers `secret` for the rest of the run: redact_credentials replaces it
// with "****" wherever it occurs, whatever characters it holds. Empty text,
// and text made only of "*" (which the mask itself would show), is ignored.
void remember_secret(std::string_view secret);

// Remembers the credentials of every URL in `text` (see url_credentials): its
// password, or a login without password (a token), as written in the URL,
// percent-decoded, and percent-encoded.
void remember_url_secrets(std::string_view text);

// Every remembered secret in `text` replaced with "****"; then the password
// of every "scheme://user:password@host" replaced too
// ("https://user:****@host/..."). A URL ends at white space or a quote; its
// password runs from the first ":" to its last "@", so a password written
// with "/", "?" or "#" or "@" in it stays hidden too. Text without
// credentials is returned unchanged.
std::string redact_credentials(std::string_view text);

// Whether redact_credentials may change `text`: it holds "://" or a
// remembered secret. Without either it is returned unchanged.
bool may_hold_credentials(std::string_view text);

}  // namespace quorl
