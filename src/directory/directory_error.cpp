/*
 * Picks the wording for a failed request: a missing or empty identity outranks the error number,
 * and among the numbers only the certificate date has its own text.
 */
#include "directory/directory_error.h"

namespace kestrune {

DirectoryErrorBox DirectoryErrorBoxFor(int error, const OptionalText& identity) {
  DirectoryErrorBox box;
  box.caption = "Error";
  if (!identity || identity->empty()) {
    box.text = "The application hasn't got an ID and the server won't process its requests!";
  } else if (error == http_error::kCertificateDateInvalid) {
    box.text = "Internet security certificate date is invalid!";
  } else {
    box.text = "Can not connect to the server at this moment!";
  }
  return box;
}

}  // namespace kestrune
