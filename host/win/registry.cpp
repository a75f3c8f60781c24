#include "host/win/registry.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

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
// Key paths and value names compare without regard to case, as they do on the platform.
struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const { return ::strcasecmp(a.c_str(), b.c_str()) < 0; }
};
using Key = std::map<std::string, Value, NoCase>;
using Store = std::map<std::string, Key, NoCase>;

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

// Reads the file; a missing file is an empty registry. `readable` is false when the file exists but
// cannot be read whole (too large, or refused): the store is then empty and must not be written
// back, or everything else kept in the file would be lost.
Store Load(bool* readable = nullptr) {
  Store store;
  if (readable) *readable = true;
  std::string path = HostRegistryPath();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return store;
  std::ifstream in(path, std::ios::binary);
  if (static_cast<size_t>(st.st_size) > kMaxFileBytes || !in) {
    if (readable) *readable = false;
    return store;
  }
  std::string line;
  Key* current = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.rfind(']');
      current = close == std::string::npos || close < 2 ? nullptr : &store[line.substr(1, close - 1)];
      continue;
    }
    std::string name;
    Value value;
    if (current && ParseValue(line, name, value)) (*current)[name] = std::move(value);
  }
  return store;
}

bool Save(const Store& store) {
  if (HostCallFails("RegistryWrite")) return false;
  std::string path = HostRegistryPath();
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    // Make the folder chain as needed.
    for (size_t p = 1; p <= slash; ++p)
      if (path[p] == '/' || p == slash) ::mkdir(path.substr(0, p == slash ? slash : p).c_str(), 0755);
  }
  std::string temp = path + ".tmp." + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << "; registry of the host\n";
    for (const auto& [keyPath, key] : store) {
      out << '[' << keyPath << "]\n";
      for (const auto& [name, value] : key) {
        WriteQuoted(out, name);
        out << '=';
        if (value.type == REG_DWORD && value.data.size() == 4) {
          DWORD v;
          std::memcpy(&v, value.data.data(), 4);
          char digits[16];
          std::snprintf(digits, sizeof digits, "dword:%08x", v);
          out << digits;
        } else if (value.type == REG_SZ && !value.data.empty() && value.data.back() == 0 &&
                   std::memchr(value.data.data(), '\n', value.data.size()) == nullptr) {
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
        out << '\n';
      }
    }
    out.flush();
    if (!out) {
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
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
  Store store = Load();
  if (store.find(path) == store.end() && !SystemKey(path)) return ERROR_FILE_NOT_FOUND;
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
  bool readable;
  Store store = Load(&readable);
  if (!readable) return ERROR_CANTWRITE;
  bool existed = store.find(path) != store.end();
  if (!existed) {
    store[path];
    if (!Save(store)) return ERROR_CANTWRITE;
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
  Store store = Load();
  auto k = store.find(key->path);
  if (k == store.end()) return ERROR_FILE_NOT_FOUND;
  auto v = k->second.find(valueName ? valueName : "");
  if (v == k->second.end()) return ERROR_FILE_NOT_FOUND;
  if (type) *type = v->second.type;
  DWORD size = static_cast<DWORD>(v->second.data.size());
  if (!dataSize) return ERROR_SUCCESS;
  if (data) {
    if (*dataSize < size) {
      *dataSize = size;
      return ERROR_MORE_DATA;
    }
    std::memcpy(data, v->second.data.data(), size);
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
  bool readable;
  Store store = Load(&readable);
  if (!readable) return ERROR_CANTWRITE;
  Value& value = store[key->path][valueName ? valueName : ""];
  value.type = type;
  value.data.assign(data, data + dataSize);
  if (type == REG_SZ && (value.data.empty() || value.data.back() != 0)) value.data.push_back(0);
  return Save(store) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName) {
  if (!key || RootName(key)) return ERROR_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> guard(registryLock);
  bool readable;
  Store store = Load(&readable);
  if (!readable) return ERROR_CANTWRITE;
  auto k = store.find(key->path);
  if (k == store.end() || k->second.erase(valueName ? valueName : "") == 0) return ERROR_FILE_NOT_FOUND;
  return Save(store) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

LSTATUS RegCloseKey(HKEY key) {
  if (!key || RootName(key)) return ERROR_INVALID_HANDLE;
  delete key;
  return ERROR_SUCCESS;
}
