/*
 * Prints hexadecimal numbers, leaving the stream decimal with its earlier fill, and puts errno
 * into words.
 */
#include "Oskel/Text.h"

#include <cerrno>
#include <iomanip>
#include <system_error>

namespace Oskel {

std::ostream& operator<<(std::ostream& out, Hex hex) {
  char const fill = out.fill('0');
  return out << std::hex << std::setw(hex.digits) << hex.number << std::dec << std::setfill(fill);
}

std::string systemError() { return std::generic_category().message(errno); }

}  // namespace Oskel
