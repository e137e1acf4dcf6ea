// Test certificates for the activation service (kwcomd --init).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace comd {

// Writes ca.pem, server.pem, server.key, client.pem and client.key into `dir` (created when
// missing): a new CA, a server certificate whose common name is serverNames[0] and whose
// alternative names are all of them (addresses as IP entries), and a client certificate with the
// common name `clientName`. False with the reason in `why` when something cannot be made or written.
bool WriteTestCertificates(const std::string& dir, const std::vector<std::string>& serverNames,
                           const std::string& clientName, std::string* why);

}  // namespace comd
