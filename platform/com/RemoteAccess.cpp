// The registry entries behind remote activation (RemoteAccess.h).
#include "com/RemoteAccess.h"

#include "com/Guid.h"

namespace com {

// Refuses by default: Allowed stays false until an Allow entry matches, and each earlier return
// leaves a Reason. AppId is filled in as soon as the class's AppID parses, so later refusals carry
// it too.
RemoteLaunchDecision DecideRemoteLaunch(const RegistryTree& tree, REFCLSID clsid, const std::string& subject) {
  RemoteLaunchDecision d;
  const rtl::AnsiString classKey = "CLSID\\" + GUIDToString(clsid);
  if (!tree.Find(classKey + "\\InprocServer32")) {
    d.Reason = "the class is not registered";
    return d;
  }
  auto appid = tree.GetValue(classKey, "AppID");
  auto parsed = appid ? TryParseGUID(*appid) : std::nullopt;
  if (!parsed) {
    d.Reason = "the class has no AppID";
    return d;
  }
  d.AppId = *parsed;
  const rtl::AnsiString appKey = "AppID\\" + GUIDToString(*parsed);
  auto remote = tree.GetValue(appKey, "RemoteActivation");
  if (!remote || (*remote != "Y" && *remote != "y")) {
    d.Reason = "its AppID does not allow remote activation";
    return d;
  }
  const RegistryKey* launch = tree.Find(appKey + "\\RemoteLaunch");
  if (launch) {
    // Names are matched here by exact spelling, unlike the registry's own lookups, which ignore
    // ASCII case: an entry "Desk1" does not admit the subject "desk1". An empty subject is
    // admitted only through "*".
    for (const auto& [name, value] : launch->Values) {
      if (value != "Allow") continue;
      if (name == "*" || (!subject.empty() && name == subject)) {
        d.Allowed = true;
        return d;
      }
    }
  }
  d.Reason = "the subject is not allowed to launch it";
  return d;
}

void AllowRemoteLaunch(RegistryTree& tree, REFCLSID clsid, const std::vector<std::string>& subjects) {
  const rtl::AnsiString classKey = "CLSID\\" + GUIDToString(clsid);
  if (!tree.Find(classKey + "\\InprocServer32"))
    throw ERegistryException("The class " + GUIDToString(clsid) + " is not registered");
  auto appid = tree.GetValue(classKey, "AppID");
  // An AppID that does not parse is replaced just like an absent one, because the decision above
  // reads both as no AppID.
  if (!appid || !TryParseGUID(*appid)) {
    appid = GUIDToString(clsid);
    tree.SetValue(classKey, "AppID", *appid);
  }
  const rtl::AnsiString appKey = "AppID\\" + GUIDToString(*TryParseGUID(*appid));
  // A description already there is kept, even an empty one; only an absent default value is filled
  // from the class.
  if (!tree.GetValue(appKey, "")) tree.SetValue(appKey, "", tree.GetValue(classKey, "").value_or(""));
  tree.SetValue(appKey, "RemoteActivation", "Y");
  for (const std::string& s : subjects) tree.SetValue(appKey + "\\RemoteLaunch", s, "Allow");
}

}  // namespace com
