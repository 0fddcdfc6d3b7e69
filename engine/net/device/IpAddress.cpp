/*
 * Builds both text forms from Byte(), lowest bits first: ip 0x0100007F prints as 127.0.0.1.
 */
#include "net/device/IpAddress.h"

String IpAddress::ToString() const {
  return String::Sprintf("%d.%d.%d.%d:%d", Byte(0), Byte(1), Byte(2), Byte(3), int(port));
}

String IpAddress::HostText() const {
  return String::Sprintf("%d.%d.%d.%d", Byte(0), Byte(1), Byte(2), Byte(3));
}
