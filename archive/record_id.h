// Record identifiers: "<urn:uuid:...>" with a random (version 4) UUID from OpenSSL's
// generator, as WARC-Record-ID and the fields that refer to records carry them.
#ifndef ARCHIVE_RECORD_ID_H_
#define ARCHIVE_RECORD_ID_H_

#include <string>

namespace lanzhou {

// "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", lower case.
std::string RandomUuid();
// "<urn:uuid:" + RandomUuid() + ">".
std::string NewRecordId();

}  // namespace lanzhou

#endif  // ARCHIVE_RECORD_ID_H_
