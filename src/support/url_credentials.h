#pragma once

#include <string>
#include <string_view>

namespace kestrow {

// The URL with the password of its user information removed ("smb://ann:secret@nas/TM" becomes
// "smb://ann@nas/TM"); everything else is kept as written. URLs from outside (a backup
// destination in a settings file) may carry one, and whatever we read is copied into our own
// files and logs, so it is dropped at the point of reading. The authority ends at the first
// "/", "?" or "#" after "//"; its user information runs to the last "@" within it.
std::string withoutPassword(std::string_view url);

}  // namespace kestrow
