// Which classes may be activated from other machines, and by whom, as the registry says:
//
//   [HKEY_CLASSES_ROOT\CLSID\{C}]             "AppID"="{A}"
//   [HKEY_CLASSES_ROOT\AppID\{A}]             @="<the class's description>"  "RemoteActivation"="Y"
//   [HKEY_CLASSES_ROOT\AppID\{A}\RemoteLaunch] "<subject>"="Allow"  (or "*"="Allow" for anyone)
//
// A subject is the common name of the client's certificate, which the activation service has
// verified against its CA. `kwregsvr --remote-allow` writes these entries.
#pragma once

#include <string>
#include <vector>

#include "com/Registry.h"
#include "com/Unknown.h"

namespace com {

struct RemoteLaunchDecision {
  bool Allowed = false;
  GUID AppId = GUID_NULL;
  std::string Reason;  // why not, for the service's log
};

// Whether `subject` may launch `clsid` remotely.
RemoteLaunchDecision DecideRemoteLaunch(const RegistryTree& tree, REFCLSID clsid, const std::string& subject);

// Writes the entries that let `subjects` launch `clsid` remotely, the class's own CLSID serving
// as its AppID when it has none. Raises ERegistryException when the class is not registered.
void AllowRemoteLaunch(RegistryTree& tree, REFCLSID clsid, const std::vector<std::string>& subjects);

}  // namespace com
