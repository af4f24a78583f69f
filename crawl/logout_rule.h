// Links a logged-in crawl must not follow: opening them would end its own session.
#ifndef CRAWL_LOGOUT_RULE_H_
#define CRAWL_LOGOUT_RULE_H_

#include "crawl/address.h"

namespace lanzhou::crawl {

// True when the address's path or query says logout, log-out, log_out, signout, sign-out or
// sign_out, in any capitals ("/account/LogOut", "/auth?action=sign-out"). The host is not
// looked at: a site named after the word has pages of its own.
bool IsLogoutAddress(const AddressParts& address);

}  // namespace lanzhou::crawl

#endif  // CRAWL_LOGOUT_RULE_H_
