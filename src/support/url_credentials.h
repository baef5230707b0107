// The user-info part of URLs ("scheme://user:password@host/..."), read the
// way pip reads it: the authority ends at the first "/", "?" or "#" after
// "scheme://", the user-info runs to its last "@", the login to the first
// ":" of the user-info, and both are percent-decoded. A password written
// with "/", "?" or "#" as they are ("user:pa/ss@host") is read to the URL's
// last "@", unless what precedes the "/" reads as a host and port number.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorl {

struct UrlCredentials {
    std::string url_without_credentials;  // the URL with "user:password@" removed
    // The host as netrc files name it: the authority after the user-info, up
    // to its first ":" (no port).
    std::string host;
    std::string login;              // percent-decoded
    std::string password;           // percent-decoded
    std::string written_user_info;  // "user:password" as the URL spells it
    bool has_password = false;      // the user-info holds a ":"
};

// The credentials of `url`, or nothing when it has no "scheme://" start or no
// user-info.
std::optional<UrlCredentials> url_credentials(std::string_view url);

// Every byte except the unreserved ones (letters, digits, "-._~") and those
// in `keep` as %XX with upper-case hex digits.
std::string percent_encode(std::string_view text, std::string_view keep = "");

// %XX sequences replaced by their byte; a "%" not followed by two hex digits
// stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace quorl
