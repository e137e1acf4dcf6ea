// The media control interface's core: the table of open devices and their ids, MCI_OPEN by type
// name, type id or file extension, shareable devices, the dispatch of every other command to its
// driver with the MCI_WAIT and MCI_NOTIFY rules, and the scheduler thread that ends plays and
// recordings on time and lets video drivers show their frames.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <set>
#include <thread>

#include "mci/Backend.h"
#include "mci/Device.h"
#include "rtl/AnsiString.h"

namespace mci {

// Carries commands from the exported entry point to a device and keeps the table that maps ids to
// devices. mciSendCommandA notes the call if a recorder is installed, then Send takes the one core
// lock, handles opening, closing and system queries itself and passes device commands to the
// device found by id. Several table entries can point to one Instance, whose count decides when
// the device is shut down. The scheduler thread works under the same lock and sleeps until the
// nearest deadline, so code that brings a deadline forward has to call CoreChanged.
void RecordCommand(const CommandRecord& record);
bool RecorderInstalled();

namespace {

struct Driver {
  const char* Name;
  DWORD Type;
  std::unique_ptr<Device> (*Make)();
};

// Order matters for MCI_OPEN_TYPE_ID, which takes the first row of a type:
// MCI_DEVTYPE_DIGITAL_VIDEO gives avivideo, not digitalvideo. Names must be lower case, since
// DriverByName lowers only the name it is given.
const Driver kDrivers[] = {
    {"waveaudio", MCI_DEVTYPE_WAVEFORM_AUDIO, &MakeWaveAudio},
    {"cdaudio", MCI_DEVTYPE_CD_AUDIO, &MakeCdAudio},
    {"avivideo", MCI_DEVTYPE_DIGITAL_VIDEO, [] { return MakeDigitalVideo(true); }},
    {"digitalvideo", MCI_DEVTYPE_DIGITAL_VIDEO, [] { return MakeDigitalVideo(false); }},
    {"sequencer", MCI_DEVTYPE_SEQUENCER, &MakeSequencer},
};

// Types the platform knows but no driver here serves.
const char* const kUninstalled[] = {"dat", "mmmovie", "other", "overlay", "scanner", "vcr", "videodisc", "animation"};

struct Extension {
  const char* Ext;
  const char* Driver;
};
const Extension kExtensions[] = {
    {"wav", "waveaudio"},    {"wave", "waveaudio"},    {"aif", "waveaudio"},     {"aiff", "waveaudio"},
    {"aifc", "waveaudio"},   {"au", "waveaudio"},      {"snd", "waveaudio"},     {"flac", "waveaudio"},
    {"ogg", "waveaudio"},    {"oga", "waveaudio"},     {"w64", "waveaudio"},     {"caf", "waveaudio"},
    {"mid", "sequencer"},    {"midi", "sequencer"},    {"rmi", "sequencer"},     {"avi", "avivideo"},
    {"mpg", "digitalvideo"}, {"mpeg", "digitalvideo"}, {"mp4", "digitalvideo"},  {"m4v", "digitalvideo"},
    {"mkv", "digitalvideo"}, {"mov", "digitalvideo"},  {"webm", "digitalvideo"}, {"ogv", "digitalvideo"},
    {"wmv", "digitalvideo"},
};

std::string Lower(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const Driver* DriverByName(const std::string& name) {
  const std::string n = Lower(name);
  for (auto& d : kDrivers)
    if (n == d.Name) return &d;
  return nullptr;
}

// One driver instance; several ids share it when it was opened shareable.
struct Instance {
  std::shared_ptr<Device> Dev;
  const Driver* Drv = nullptr;
  std::string Element;  // canonical path, empty for a device alone
  bool Shareable = false;
  // Counts the table entries that use this instance. The shared_ptr count of Dev can't serve for
  // this, because a waiting Send holds the device too.
  int Refs = 0;
};

struct Entry {
  std::shared_ptr<Instance> Inst;
  std::string Alias;
};

thread_local bool g_inScheduler = false;

struct Core {
  std::mutex Lock;
  std::condition_variable Changed;
  std::map<MCIDEVICEID, Entry> Table;
  std::thread Scheduler;
  bool Quit = false;

  // Quit is set under the lock, so the scheduler can't test it, miss the change and go to sleep.
  // The lock is released before join, because the scheduler needs it to leave its wait. The table
  // is emptied once that thread has ended.
  ~Core() {
    {
      std::lock_guard lock(Lock);
      Quit = true;
      for (auto& [id, e] : Table)
        if (--e.Inst->Refs == 0) e.Inst->Dev->Shutdown();
    }
    Changed.notify_all();
    if (Scheduler.joinable()) Scheduler.join();
    Table.clear();
  }

  void StartScheduler() {
    if (!Scheduler.joinable()) Scheduler = std::thread([this] { RunScheduler(); });
  }

  // A set, because ids that share an instance give the same pointer and would otherwise tick it
  // twice. The raw pointers are good only under the lock, since a close may free the device.
  std::set<Device*> Devices() const {
    std::set<Device*> out;
    for (auto& [id, e] : Table) out.insert(e.Inst->Dev.get());
    return out;
  }

  // Each round ticks the devices that are due, then reads the deadlines again, as a tick may move
  // them, and sleeps until the earliest: with deadlines 40 ms and 15 ms away, for 15 ms. The lock
  // is held from that reading until the wait releases it, so a change made under the lock can't
  // slip in between unnoticed.
  void RunScheduler() {
    g_inScheduler = true;
    std::unique_lock lock(Lock);
    while (!Quit) {
      const auto now = Clock::now();
      for (Device* d : Devices())
        if (auto t = d->NextDeadline(); t && *t <= now) d->Tick(now);
      std::optional<Clock::time_point> next;
      for (Device* d : Devices())
        if (auto t = d->NextDeadline(); t && (!next || *t < *next)) next = *t;
      if (next)
        Changed.wait_until(lock, *next);
      else
        Changed.wait(lock);
    }
  }
};

Core& TheCore() {
  static Core core;
  return core;
}

// Gives the lowest unused id from 1 up; 0 is left out because mciGetDeviceIDA returns it for not
// found. With 1, 2 and 4 in use, the loop stops at 4 and returns 3. It relies on the map being
// sorted by id.
MCIDEVICEID FreeId(const Core& core) {
  MCIDEVICEID id = 1;
  for (auto& [used, e] : core.Table) {
    if (used != id) break;
    ++id;
  }
  return id;
}

std::string CanonicalPath(const std::string& path) {
  std::error_code ec;
  // Lets Open recognise one file under two spellings. The error_code form reports a file system
  // failure instead of throwing it, and the path is then used as given.
  auto p = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : p.string();
}

MCIERROR Open(Core& core, DWORD flags, MCI_OPEN_PARMSA* p) {
  if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
  constexpr DWORD kOpenFlags = MCI_NOTIFY | MCI_WAIT | MCI_OPEN_SHAREABLE | MCI_OPEN_ELEMENT | MCI_OPEN_ALIAS |
                               MCI_OPEN_ELEMENT_ID | MCI_OPEN_TYPE_ID | MCI_OPEN_TYPE;
  // Bits above 0xFFFF belong to the drivers' own open records (buffer seconds, window style).
  if (flags & 0xFFFF & ~kOpenFlags) return MCIERR_UNRECOGNIZED_KEYWORD;
  if (flags & MCI_OPEN_ELEMENT_ID) return MCIERR_UNSUPPORTED_FUNCTION;
  if ((flags & MCI_OPEN_TYPE) && (flags & MCI_OPEN_TYPE_ID)) return MCIERR_FLAGS_NOT_COMPATIBLE;

  std::string element;
  if (flags & MCI_OPEN_ELEMENT) {
    if (!p->lpstrElementName) return MCIERR_MISSING_STRING_ARGUMENT;
    element = rtl::AnsiToUtf8(p->lpstrElementName);
  }

  const Driver* drv = nullptr;
  if (flags & MCI_OPEN_TYPE_ID) {
    // The pointer field carries a number here, not an address, and only its low 16 bits count:
    // 0x00010204 gives 0x0204.
    const DWORD type = DWORD(reinterpret_cast<uintptr_t>(p->lpstrDeviceType) & 0xFFFF);
    for (auto& d : kDrivers)
      if (d.Type == type) {
        drv = &d;
        break;
      }
    if (!drv)
      return type >= MCI_DEVTYPE_VCR && type <= MCI_DEVTYPE_SEQUENCER ? MCIERR_DEVICE_NOT_INSTALLED
                                                                      : MCIERR_INVALID_DEVICE_NAME;
  } else if (flags & MCI_OPEN_TYPE) {
    if (!p->lpstrDeviceType || !*p->lpstrDeviceType) return MCIERR_MISSING_DEVICE_NAME;
    drv = DriverByName(p->lpstrDeviceType);
    if (!drv) {
      const std::string n = Lower(p->lpstrDeviceType);
      for (auto* u : kUninstalled)
        if (n == u) return MCIERR_DEVICE_NOT_INSTALLED;
      return MCIERR_INVALID_DEVICE_NAME;
    }
  } else if (flags & MCI_OPEN_ELEMENT) {
    // The extension includes its dot: "SONG.MID" gives ".mid", and "mid" selects the sequencer. A
    // name ending in a dot or without an extension has too few characters to search for.
    const auto ext = Lower(std::filesystem::path(element).extension().string());
    if (ext.size() > 1)
      for (auto& e : kExtensions)
        if (ext.substr(1) == e.Ext) drv = DriverByName(e.Driver);
    if (!drv) return MCIERR_EXTENSION_NOT_FOUND;
  } else {
    return MCIERR_MISSING_DEVICE_NAME;
  }

  std::string alias;
  if (flags & MCI_OPEN_ALIAS) {
    if (!p->lpstrAlias || !*p->lpstrAlias) return MCIERR_MISSING_STRING_ARGUMENT;
    alias = p->lpstrAlias;
    for (auto& [id, e] : core.Table)
      if (Lower(e.Alias) == Lower(alias)) return MCIERR_DUPLICATE_ALIAS;
  } else {
    alias = (flags & MCI_OPEN_ELEMENT) ? std::string(p->lpstrElementName) : std::string(drv->Name);
  }

  const bool shareable = flags & MCI_OPEN_SHAREABLE;
  const std::string canonical = element.empty() ? std::string() : CanonicalPath(element);
  std::shared_ptr<Instance> inst;
  // A simple device conflicts with any open instance of its driver; others are compared by file.
  // Sharing needs the flag on both opens. Where one lacks it, a simple device is refused, while
  // another open of the same file gets its own instance.
  for (auto& [id, e] : core.Table) {
    auto& other = *e.Inst;
    if (other.Drv != drv) continue;
    const bool simple = other.Dev->IsSimple();
    if (!simple && (canonical.empty() || other.Element != canonical)) continue;
    if (shareable && other.Shareable) {
      inst = e.Inst;
      break;
    }
    if (simple) return MCIERR_MUST_USE_SHAREABLE;
  }
  if (!inst) {
    inst = std::make_shared<Instance>();
    inst->Dev = drv->Make();
    inst->Drv = drv;
    inst->Element = canonical;
    inst->Shareable = shareable;
    OpenInfo info{element, bool(flags & MCI_OPEN_ELEMENT), flags, p};
    if (MCIERROR e = inst->Dev->Open(info)) return e;
  }
  // Keeps ids within 1 to 0xFFFE: with at most 0xFFFD entries present, FreeId can't go higher.
  if (core.Table.size() >= 0xFFFE) return MCIERR_OUT_OF_MEMORY;
  const MCIDEVICEID id = FreeId(core);
  ++inst->Refs;
  core.Table[id] = Entry{inst, alias};
  core.StartScheduler();
  p->wDeviceID = id;
  if (flags & MCI_NOTIFY) PostNotify(reinterpret_cast<HWND>(p->dwCallback), MCI_NOTIFY_SUCCESSFUL, id);
  CoreChanged();
  return 0;
}

// The id must be in the table. The instance pointer is copied before the erase, so the instance
// outlives its entry and Shutdown can still be called on it.
void CloseEntry(Core& core, MCIDEVICEID id) {
  auto it = core.Table.find(id);
  auto inst = it->second.Inst;
  core.Table.erase(it);
  if (--inst->Refs == 0) inst->Dev->Shutdown();
  CoreChanged();
}

MCIERROR SysInfo(Core& core, DWORD flags, MCI_SYSINFO_PARMSA* p) {
  if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
  const DWORD which = flags & (MCI_SYSINFO_QUANTITY | MCI_SYSINFO_NAME | MCI_SYSINFO_INSTALLNAME);
  if (which == 0) return MCIERR_MISSING_PARAMETER;
  // Clearing the lowest set bit leaves something only if several were set: 0101 & 0100 = 0100 is
  // refused, while 0100 & 0011 = 0 passes.
  if (which & (which - 1)) return MCIERR_FLAGS_NOT_COMPATIBLE;
  const bool open = flags & MCI_SYSINFO_OPEN;
  auto matches = [&](DWORD type) {
    return p->wDeviceType == MCI_ALL_DEVICE_ID || p->wDeviceType == 0 || p->wDeviceType == type;
  };
  std::vector<std::string> names;
  if (open) {
    for (auto& [id, e] : core.Table)
      if (matches(e.Inst->Drv->Type)) names.push_back(e.Alias);
  } else {
    for (auto& d : kDrivers)
      if (matches(d.Type)) names.push_back(d.Name);
  }
  if (which == MCI_SYSINFO_QUANTITY) {
    if (!p->lpstrReturn || p->dwRetSize < sizeof(DWORD)) return MCIERR_PARAM_OVERFLOW;
    const DWORD n = DWORD(names.size());
    // The count goes out as a binary DWORD, not as digits; memcpy is used because a char buffer
    // need not be aligned for one.
    std::memcpy(p->lpstrReturn, &n, sizeof n);
    return 0;
  }
  if (which == MCI_SYSINFO_INSTALLNAME) return ReturnString("mci", p->lpstrReturn, p->dwRetSize);
  if (p->dwNumber == 0 || p->dwNumber > names.size()) return MCIERR_OUTOFRANGE;
  return ReturnString(names[p->dwNumber - 1], p->lpstrReturn, p->dwRetSize);
}

// Send asks this before it takes the lock or looks at the id. A command added to a driver must be
// listed here too, or it is refused with MCIERR_UNRECOGNIZED_COMMAND.
bool KnownCommand(UINT m) {
  switch (m) {
    case MCI_OPEN:
    case MCI_CLOSE:
    case MCI_ESCAPE:
    case MCI_PLAY:
    case MCI_SEEK:
    case MCI_STOP:
    case MCI_PAUSE:
    case MCI_INFO:
    case MCI_GETDEVCAPS:
    case MCI_SPIN:
    case MCI_SET:
    case MCI_STEP:
    case MCI_RECORD:
    case MCI_SYSINFO:
    case MCI_BREAK:
    case MCI_SAVE:
    case MCI_STATUS:
    case MCI_CUE:
    case MCI_REALIZE:
    case MCI_WINDOW:
    case MCI_PUT:
    case MCI_WHERE:
    case MCI_FREEZE:
    case MCI_UNFREEZE:
    case MCI_LOAD:
    case MCI_CUT:
    case MCI_COPY:
    case MCI_PASTE:
    case MCI_UPDATE:
    case MCI_RESUME:
    case MCI_DELETE:
      return true;
    default:
      return false;
  }
}

MCIERROR Send(MCIDEVICEID id, UINT message, DWORD flags, void* params) {
  if (!KnownCommand(message)) return MCIERR_UNRECOGNIZED_COMMAND;
  Core& core = TheCore();
  std::unique_lock lock(core.Lock);
  if (message == MCI_OPEN) return Open(core, flags, static_cast<MCI_OPEN_PARMSA*>(params));
  if (message == MCI_SYSINFO) return SysInfo(core, flags, static_cast<MCI_SYSINFO_PARMSA*>(params));
  if (message == MCI_BREAK) return 0;
  // The window to notify is stored in the parameter record, so a notify request can't be served
  // without one.
  if ((flags & MCI_NOTIFY) && !params) return MCIERR_NULL_PARAMETER_BLOCK;
  auto callback = [&] {
    return params ? reinterpret_cast<HWND>(static_cast<MCI_GENERIC_PARMS*>(params)->dwCallback) : nullptr;
  };
  if (id == MCI_ALL_DEVICE_ID) {
    if (message != MCI_CLOSE) return MCIERR_CANNOT_USE_ALL;
    while (!core.Table.empty()) CloseEntry(core, core.Table.begin()->first);
    if (flags & MCI_NOTIFY) PostNotify(callback(), MCI_NOTIFY_SUCCESSFUL, id);
    return 0;
  }
  auto it = core.Table.find(id);
  if (it == core.Table.end()) return MCIERR_INVALID_DEVICE_ID;
  if (message == MCI_CLOSE) {
    if (flags & ~DWORD(MCI_NOTIFY | MCI_WAIT)) return MCIERR_UNRECOGNIZED_KEYWORD;
    CloseEntry(core, id);
    if (flags & MCI_NOTIFY) PostNotify(callback(), MCI_NOTIFY_SUCCESSFUL, id);
    return 0;
  }
  // Holds the device by its own pointer, because the wait below releases the lock and another
  // thread may close the id meanwhile.
  std::shared_ptr<Device> dev = it->second.Inst->Dev;
  Call call{id, message, flags, params};
  bool deferred = false;
  if (MCIERROR e = dev->Command(call, deferred)) return e;
  if (!deferred) {
    dev->NotifyNow(call);
    return 0;
  }
  if (flags & MCI_WAIT) {
    // Tells this job from a later one. If job 7 was started and 8 is current on waking, job 7 was
    // replaced, and the call returns 0 and not the error of job 8.
    const uint64_t serial = dev->JobSerial();
    core.Changed.wait(lock, [&] { return core.Quit || !dev->JobRunning() || dev->JobSerial() != serial; });
    if (dev->JobSerial() == serial) return dev->JobError();
  }
  return 0;
}

// The size of the record a message carries, for the recorder.
size_t RecordSize(UINT message) {
  switch (message) {
    case MCI_OPEN:
      return sizeof(MCI_OPEN_PARMSA);
    case MCI_PLAY:
      return sizeof(MCI_PLAY_PARMS);
    case MCI_RECORD:
      return sizeof(MCI_RECORD_PARMS);
    case MCI_SEEK:
      return sizeof(MCI_SEEK_PARMS);
    case MCI_STATUS:
      return sizeof(MCI_STATUS_PARMS);
    case MCI_INFO:
      return sizeof(MCI_INFO_PARMSA);
    case MCI_GETDEVCAPS:
      return sizeof(MCI_GETDEVCAPS_PARMS);
    case MCI_SYSINFO:
      return sizeof(MCI_SYSINFO_PARMSA);
    case MCI_SET:
      return sizeof(MCI_SET_PARMS);
    case MCI_SAVE:
    case MCI_LOAD:
      return sizeof(MCI_SAVE_PARMSA);
    case MCI_STEP:
      return sizeof(MCI_ANIM_STEP_PARMS);
    case MCI_WINDOW:
      return sizeof(MCI_ANIM_WINDOW_PARMSA);
    case MCI_PUT:
    case MCI_WHERE:
      return sizeof(MCI_ANIM_RECT_PARMS);
    case MCI_BREAK:
      return sizeof(MCI_BREAK_PARMS);
    default:
      return sizeof(MCI_GENERIC_PARMS);
  }
}

}  // namespace

// A std::mutex isn't recursive, and Send holds it while a device's Open and Command run, so code
// called from those must not lock it again.
std::mutex& CoreLock() {
  return TheCore().Lock;
}
bool InScheduler() {
  return g_inScheduler;
}
// Wakes the scheduler, to read the deadlines again, and each Send that waits for a job to end.
void CoreChanged() {
  TheCore().Changed.notify_all();
}

}  // namespace mci

extern "C" KW_MCI_API MCIERROR mciSendCommandA(MCIDEVICEID deviceId, UINT message, DWORD_PTR flags, DWORD_PTR params) {
  using namespace mci;
  void* record = reinterpret_cast<void*>(params);
  const bool recording = RecorderInstalled();
  CommandRecord sent;
  if (recording) {
    sent.Device = deviceId;
    sent.Message = message;
    sent.Flags = flags;
    sent.HasParams = record != nullptr;
    if (record) {
      const auto* bytes = static_cast<const uint8_t*>(record);
      // Copied before Send, since a command may write results into the same record; the recorder
      // thus gets what the caller passed in.
      sent.Params.assign(bytes, bytes + RecordSize(message));
      if (message == MCI_OPEN) {
        auto* p = static_cast<MCI_OPEN_PARMSA*>(record);
        // The raw bytes hold only the addresses of strings, so their texts are copied apart. Under
        // MCI_OPEN_TYPE_ID this field is a number and must not be read as text.
        if ((flags & MCI_OPEN_TYPE) && p->lpstrDeviceType) sent.DeviceType = p->lpstrDeviceType;
        if ((flags & MCI_OPEN_ELEMENT) && p->lpstrElementName) sent.Element = p->lpstrElementName;
      }
      if (message == MCI_SAVE && (flags & MCI_SAVE_FILE) && static_cast<MCI_SAVE_PARMSA*>(record)->lpfilename)
        sent.Element = static_cast<MCI_SAVE_PARMSA*>(record)->lpfilename;
    }
  }
  MCIERROR result;
  // Flags are a DWORD on the platform; higher bits are not flags of any command.
  if (flags > 0xFFFFFFFFu) {
    result = MCIERR_UNRECOGNIZED_KEYWORD;
  } else {
    try {
      result = Send(deviceId, message, DWORD(flags), record);
    } catch (const std::bad_alloc&) {
      result = MCIERR_OUT_OF_MEMORY;
    } catch (...) {
      result = MCIERR_DRIVER_INTERNAL;
    }
  }
  if (recording) {
    sent.Result = result;
    RecordCommand(sent);
  }
  return result;
}

extern "C" KW_MCI_API MCIDEVICEID mciGetDeviceIDA(const char* name) {
  using namespace mci;
  if (!name) return 0;
  Core& core = TheCore();
  std::lock_guard lock(core.Lock);
  const std::string n = Lower(name);
  // Ids are walked in ascending order, so if two entries carry the same alias, the lowest id is
  // returned.
  for (auto& [id, e] : core.Table)
    if (Lower(e.Alias) == n) return id;
  return 0;
}
