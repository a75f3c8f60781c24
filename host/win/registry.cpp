#include "host/win/registry.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "host/win/atomic_file.h"
#include "host/win/faults.h"
#include "host/win/settings.h"

struct HostKey {
  std::string path;  // full path, e.g. "HKEY_LOCAL_MACHINE\SOFTWARE\Quillfort"
  bool writable;
};

namespace {
struct Value {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

constexpr size_t kMaxFileBytes = 4 * 1024 * 1024;  // a registry file larger than this is not read
constexpr size_t kMaxValueBytes = 64 * 1024;

std::recursive_mutex registryLock;

const char* RootName(HKEY key) {
  switch (reinterpret_cast<uintptr_t>(key)) {
    case 0x80000000u: return "HKEY_CLASSES_ROOT";
    case 0x80000001u: return "HKEY_CURRENT_USER";
    case 0x80000002u: return "HKEY_LOCAL_MACHINE";
    case 0x80000003u: return "HKEY_USERS";
  }
  return nullptr;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text starting at s[i] == '"'; backslash escapes '"' and '\'. Returns false when
// the quote is not closed.
bool ReadQuoted(const std::string& s, size_t& i, std::string& out) {
  if (i >= s.size() || s[i] != '"') return false;
  ++i;
  out.clear();
  while (i < s.size()) {
    char c = s[i++];
    if (c == '"') return true;
    if (c == '\\' && i < s.size()) c = s[i++];
    out.push_back(c);
  }
  return false;
}

void WriteQuoted(std::ostream& os, const std::string& s) {
  os << '"';
  for (char c : s) {
    if (c == '"' || c == '\\') os << '\\';
    os << c;
  }
  os << '"';
}

// Parses one value line; malformed lines are skipped (the file is outside input).
bool ParseValue(const std::string& line, std::string& name, Value& value) {
  size_t i = 0;
  if (!ReadQuoted(line, i, name) || i >= line.size() || line[i] != '=') return false;
  ++i;
  std::string rest = line.substr(i);
  if (rest.rfind("dword:", 0) == 0) {
    std::string digits = rest.substr(6);
    if (digits.empty() || digits.size() > 8) return false;
    DWORD v = 0;
    for (char c : digits) {
      int d = HexDigit(c);
      if (d < 0) return false;
      v = (v << 4) | static_cast<DWORD>(d);
    }
    value.type = REG_DWORD;
    value.data.resize(4);
    std::memcpy(value.data.data(), &v, 4);
    return true;
  }
  if (rest.rfind("hex:", 0) == 0 || rest.rfind("hex(", 0) == 0) {
    DWORD type = REG_BINARY;
    size_t p = 3;
    if (rest[3] == '(') {
      size_t close = rest.find(')');
      if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') return false;
      std::string t = rest.substr(4, close - 4);
      if (t.empty() || t.size() > 8) return false;
      type = 0;
      for (char c : t) {
        int d = HexDigit(c);
        if (d < 0) return false;
        type = (type << 4) | static_cast<DWORD>(d);
      }
      p = close + 1;
    }
    ++p;  // past ':'
    value.type = type;
    value.data.clear();
    while (p < rest.size()) {
      if (p + 1 >= rest.size()) return false;
      int hi = HexDigit(rest[p]), lo = HexDigit(rest[p + 1]);
      if (hi < 0 || lo < 0 || value.data.size() >= kMaxValueBytes) return false;
      value.data.push_back(static_cast<BYTE>(hi * 16 + lo));
      p += 2;
      if (p < rest.size()) {
        if (rest[p] != ',') return false;
        ++p;
      }
    }
    return true;
  }
  if (!rest.empty() && rest[0] == '"') {
    size_t j = 0;
    std::string text;
    if (!ReadQuoted(rest, j, text) || text.size() >= kMaxValueBytes) return false;
    value.type = REG_SZ;
    value.data.assign(text.begin(), text.end());
    value.data.push_back(0);
    return true;
  }
  return false;
}

// The file as lines. Each line is kept as it was read, and written back so, unless the program
// changed the value on it: comments, lines that do not parse, values of other programs and the
// layout survive every save.
struct Entry {
  std::string raw;       // the line as read, without its line feed
  bool isValue = false;  // a value line that parsed
  bool changed = false;  // written from `value`, not from `raw`
  std::string name;
  Value value;
};
struct Section {
  bool isKey = false;  // false: the lines before the first key, or under a header that is no key
  std::string path;    // the key's full path
  std::string header;  // the header line as read; empty for the lines before the first key
  std::vector<Entry> entries;
};
struct Document {
  std::vector<Section> sections;
  bool readable = true;  // false: the file exists but cannot be read whole; it must never be written
};

bool SamePath(const std::string& a, const std::string& b) { return ::strcasecmp(a.c_str(), b.c_str()) == 0; }

bool HasKey(const Document& doc, const std::string& path) {
  for (const Section& s : doc.sections)
    if (s.isKey && SamePath(s.path, path)) return true;
  return false;
}

// The value line that counts: the last one of that name under the key (a later line wins).
Entry* FindValue(Document& doc, const std::string& path, const std::string& name) {
  Entry* found = nullptr;
  for (Section& s : doc.sections)
    if (s.isKey && SamePath(s.path, path))
      for (Entry& e : s.entries)
        if (e.isValue && SamePath(e.name, name)) found = &e;
  return found;
}

Section& AddKey(Document& doc, const std::string& path) {
  Section s;
  s.isKey = true;
  s.path = path;
  s.header = '[' + path + ']';
  doc.sections.push_back(std::move(s));
  return doc.sections.back();
}

void SetValue(Document& doc, const std::string& path, const std::string& name, Value value) {
  if (Entry* e = FindValue(doc, path, name)) {
    e->value = std::move(value);
    e->changed = true;
    return;
  }
  Section* last = nullptr;
  for (Section& s : doc.sections)
    if (s.isKey && SamePath(s.path, path)) last = &s;
  if (!last) last = &AddKey(doc, path);
  Entry e;
  e.isValue = e.changed = true;
  e.name = name;
  e.value = std::move(value);
  last->entries.push_back(std::move(e));
}

bool DeleteValue(Document& doc, const std::string& path, const std::string& name) {
  bool erased = false;
  for (Section& s : doc.sections) {
    if (!s.isKey || !SamePath(s.path, path)) continue;
    for (size_t i = s.entries.size(); i-- > 0;)
      if (s.entries[i].isValue && SamePath(s.entries[i].name, name)) {
        s.entries.erase(s.entries.begin() + static_cast<std::ptrdiff_t>(i));
        erased = true;
      }
  }
  return erased;
}

// Reads the registry from text; the file is outside input, so every line is kept whatever it holds.
Document ParseDocument(const std::string& text) {
  Document doc;
  doc.sections.emplace_back();
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(at, end - at);
    at = end + 1;
    std::string line = raw;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      Section s;
      size_t close = line.rfind(']');
      s.isKey = close != std::string::npos && close >= 2;
      if (s.isKey) s.path = line.substr(1, close - 1);
      s.header = raw;
      doc.sections.push_back(std::move(s));
      continue;
    }
    Entry e;
    e.raw = raw;
    e.isValue = doc.sections.back().isKey && !line.empty() && line[0] != ';' && ParseValue(line, e.name, e.value);
    doc.sections.back().entries.push_back(std::move(e));
  }
  return doc;
}

void WriteValue(std::ostream& out, const std::string& name, const Value& value) {
  WriteQuoted(out, name);
  out << '=';
  if (value.type == REG_DWORD && value.data.size() == 4) {
    DWORD v;
    std::memcpy(&v, value.data.data(), 4);
    char digits[16];
    std::snprintf(digits, sizeof digits, "dword:%08x", v);
    out << digits;
  } else if (value.type == REG_SZ && !value.data.empty() && value.data.back() == 0 &&
             std::memchr(value.data.data(), '\n', value.data.size()) == nullptr &&
             std::memchr(value.data.data(), '\r', value.data.size()) == nullptr &&
             std::memchr(value.data.data(), 0, value.data.size() - 1) == nullptr) {
    WriteQuoted(out, std::string(value.data.begin(), value.data.end() - 1));
  } else {
    char head[24];
    if (value.type == REG_BINARY)
      std::snprintf(head, sizeof head, "hex:");
    else
      std::snprintf(head, sizeof head, "hex(%x):", value.type);
    out << head;
    for (size_t i = 0; i < value.data.size(); ++i) {
      char b[4];
      std::snprintf(b, sizeof b, i ? ",%02x" : "%02x", value.data[i]);
      out << b;
    }
  }
}

std::string FormatDocument(const Document& doc) {
  std::ostringstream out;
  bool empty = true;
  for (const Section& s : doc.sections)
    if (!s.header.empty() || !s.entries.empty()) empty = false;
  if (empty) out << "; registry of the host\n";
  for (const Section& s : doc.sections) {
    if (!s.header.empty()) out << s.header << '\n';
    for (const Entry& e : s.entries) {
      if (e.changed)
        WriteValue(out, e.name, e.value);
      else
        out << e.raw;
      out << '\n';
    }
  }
  return out.str();
}

// Changes gathered between HostRegistryBeginChanges and the commit: the calls read and change
// this copy, and the commit writes it in one go.
struct PendingChanges {
  bool open = false;
  bool dirty = false;
  Document doc;
};
PendingChanges pending;
std::string lastWriteError;

std::string lastReadError;

// Reads the file; a missing file is an empty registry. A file that exists but cannot be read whole
// (not a plain file, too large, or refused) gives an empty registry marked unreadable, which is
// never written back, or everything else kept in the file would be lost; lastReadError says why.
Document Unreadable(const std::string& path, const std::string& why) {
  lastReadError = path + ": " + why;
  Document doc;
  doc.sections.emplace_back();
  doc.readable = false;
  return doc;
}

Document Load() {
  if (pending.open) return pending.doc;
  std::string path = HostRegistryPath();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    lastReadError.clear();
    Document doc;
    doc.sections.emplace_back();
    return doc;
  }
  // A folder (or a device) opens as a stream but fails its first read; only a plain file is read.
  if (!S_ISREG(st.st_mode)) return Unreadable(path, "it is not a file");
  if (static_cast<size_t>(st.st_size) > kMaxFileBytes) return Unreadable(path, "it is larger than a registry can be");
  std::ifstream in(path, std::ios::binary);
  if (!in) return Unreadable(path, std::strerror(errno));
  std::string text;
  try {
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    // The stream buffer reports a failed read by throwing, whatever the stream's exception mask.
    return Unreadable(path, "a read failed");
  }
  if (text.size() > kMaxFileBytes) return Unreadable(path, "it is larger than a registry can be");
  if (in.bad()) return Unreadable(path, "a read failed");
  lastReadError.clear();
  return ParseDocument(text);
}

bool WriteFile(const Document& doc) {
  std::string path = HostRegistryPath();
  if (HostCallFails("RegistryWrite")) {
    lastWriteError = "cannot write " + path + ": the write was refused";
    return false;
  }
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    // Make the folder chain as needed.
    for (size_t p = 1; p <= slash; ++p)
      if (path[p] == '/' || p == slash) ::mkdir(path.substr(0, p == slash ? slash : p).c_str(), 0755);
  }
  std::string text = FormatDocument(doc);
  std::string error;
  if (!HostReplaceFile(path, text.data(), text.size(), &error)) {
    lastWriteError = error;
    return false;
  }
  return true;
}

bool Save(const Document& doc) {
  if (pending.open) {
    if (&doc != &pending.doc) pending.doc = doc;
    pending.dirty = true;
    return true;
  }
  return WriteFile(doc);
}

// The document a call reads or changes: the open transaction's copy itself (no copy of it per
// call), else the file as it is now, read into `scratch`.
Document& Working(Document& scratch) {
  if (pending.open) return pending.doc;
  scratch = Load();
  return scratch;
}

// The keys every system has, present even in an empty registry file.
bool SystemKey(const std::string& path) {
  return ::strcasecmp(path.c_str(), "HKEY_LOCAL_MACHINE\\SOFTWARE") == 0 ||
         ::strcasecmp(path.c_str(), "HKEY_CURRENT_USER\\Software") == 0;
}

std::string FullPath(HKEY key, LPCSTR subKey, bool& ok) {
  ok = true;
  std::string base;
  if (const char* root = RootName(key))
    base = root;
  else if (key)
    base = key->path;
  else {
    ok = false;
    return {};
  }
  std::string sub = subKey ? subKey : "";
  while (!sub.empty() && sub[0] == '\\') sub.erase(0, 1);
  while (!sub.empty() && sub.back() == '\\') sub.pop_back();
  if (sub.find(']') != std::string::npos || sub.find('\n') != std::string::npos) ok = false;
  return sub.empty() ? base : base + "\\" + sub;
}
}  // namespace

std::string HostRegistryPath() { return HostSetting("DUNEX_REGISTRY", HostDataFolder() + "/registry.reg"); }

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (HostCallFails("RegOpenKeyExA")) return ERROR_FILE_NOT_FOUND;
  bool ok;
  std::string path = FullPath(key, subKey, ok);
  if (!ok) return ERROR_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> guard(registryLock);
  HostRemoveStaleTemporaries(HostRegistryPath());
  Document scratch;
  Document& doc = Working(scratch);
  if (!HasKey(doc, path) && !SystemKey(path)) return ERROR_FILE_NOT_FOUND;
  *result = new HostKey{path, (access & KEY_SET_VALUE) != 0};
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, void*, HKEY* result,
                        DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (HostCallFails("RegCreateKeyExA")) return ERROR_ACCESS_DENIED;
  bool ok;
  std::string path = FullPath(key, subKey, ok);
  if (!ok) return ERROR_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> guard(registryLock);
  HostRemoveStaleTemporaries(HostRegistryPath());
  Document scratch;
  Document& doc = Working(scratch);
  if (!doc.readable) return ERROR_CANTWRITE;
  bool existed = HasKey(doc, path);
  if (!existed) {
    AddKey(doc, path);
    if (!Save(doc)) return ERROR_CANTWRITE;
  }
  if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *result = new HostKey{path, true};
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD*, DWORD* type, BYTE* data, DWORD* dataSize) {
  if (!key || RootName(key)) return ERROR_INVALID_HANDLE;
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  if (HostCallFails("RegQueryValueExA")) return ERROR_FILE_NOT_FOUND;
  std::lock_guard<std::recursive_mutex> guard(registryLock);
  Document scratch;
  Document& doc = Working(scratch);
  const Entry* e = FindValue(doc, key->path, valueName ? valueName : "");
  if (!e) return ERROR_FILE_NOT_FOUND;
  if (type) *type = e->value.type;
  DWORD size = static_cast<DWORD>(e->value.data.size());
  if (!dataSize) return ERROR_SUCCESS;
  if (data) {
    if (*dataSize < size) {
      *dataSize = size;
      return ERROR_MORE_DATA;
    }
    // An empty value ("hex:") copies nothing: its data pointer may be null.
    if (size > 0) std::memcpy(data, e->value.data.data(), size);
  }
  *dataSize = size;
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  if (!key || RootName(key)) return ERROR_INVALID_HANDLE;
  if (!key->writable) return ERROR_ACCESS_DENIED;
  if ((dataSize && !data) || dataSize > kMaxValueBytes) return ERROR_INVALID_PARAMETER;
  if (type == REG_DWORD && dataSize != 4) return ERROR_INVALID_PARAMETER;
  if (HostCallFails("RegSetValueExA")) return ERROR_ACCESS_DENIED;
  std::lock_guard<std::recursive_mutex> guard(registryLock);
  Document scratch;
  Document& doc = Working(scratch);
  if (!doc.readable) return ERROR_CANTWRITE;
  Value value;
  value.type = type;
  if (dataSize > 0) value.data.assign(data, data + dataSize);
  if (type == REG_SZ && (value.data.empty() || value.data.back() != 0)) value.data.push_back(0);
  SetValue(doc, key->path, valueName ? valueName : "", std::move(value));
  return Save(doc) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName) {
  if (!key || RootName(key)) return ERROR_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> guard(registryLock);
  Document scratch;
  Document& doc = Working(scratch);
  if (!doc.readable) return ERROR_CANTWRITE;
  if (!DeleteValue(doc, key->path, valueName ? valueName : "")) return ERROR_FILE_NOT_FOUND;
  return Save(doc) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

LSTATUS RegCloseKey(HKEY key) {
  if (!key || RootName(key)) return ERROR_INVALID_HANDLE;
  delete key;
  return ERROR_SUCCESS;
}

void HostRegistryBeginChanges() {
  registryLock.lock();  // held until the commit or the drop: no other thread sees half the changes
  pending = PendingChanges{};
  HostRemoveStaleTemporaries(HostRegistryPath());
  pending.doc = Load();
  pending.open = true;
}

LSTATUS HostRegistryCommitChanges() {
  LSTATUS result = ERROR_SUCCESS;
  if (pending.open) {
    pending.open = false;
    if (!pending.doc.readable) {
      lastWriteError = "cannot read " + HostRegistryPath() + " whole; it is left as it is";
      result = ERROR_CANTWRITE;
    } else if (pending.dirty && !WriteFile(pending.doc)) {
      result = ERROR_CANTWRITE;
    }
    pending = PendingChanges{};
    registryLock.unlock();
  }
  return result;
}

void HostRegistryDropChanges() {
  if (!pending.open) return;
  pending = PendingChanges{};
  registryLock.unlock();
}

std::string HostRegistryReadError() {
  std::lock_guard<std::recursive_mutex> guard(registryLock);
  Load();
  return lastReadError;
}

std::string HostRegistryWriteError() {
  std::lock_guard<std::recursive_mutex> guard(registryLock);
  return lastWriteError;
}
