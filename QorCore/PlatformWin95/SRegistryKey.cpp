/*
 * Looks up text values in the host's settings under a fixed root plus an application key. Open
 * must succeed before GetString can find a value; until then, and after Close, GetString answers
 * 0.
 */
#include "SRegistryKey.h"

#include <vector>

#include "host/settings.h"

namespace {
const char kRoot[] = "Software\\Brisvale Interactive\\";
}

SRegistryKey::~SRegistryKey() { Close(); }

int32_t SRegistryKey::Open(const SString &applicationKey) {
    // Closing first lets an open object be opened again without losing the earlier settings
    // handle.
    Close();
    m_hKey = host_settings_open(nullptr);
    m_sKey = ConcatText(SString(kRoot), applicationKey.c_str());
    return m_hKey ? 1 : 0;
}

void SRegistryKey::Close() {
    if (m_hKey) host_settings_close(m_hKey);
    m_hKey = nullptr;
}

SString SRegistryKey::GetKeyPath(const SString &subkey) const {
    return ConcatText(ConcatText(m_sKey, "\\"), subkey.c_str());
}

SString SRegistryKey::GetFileName() const { return SString(m_hKey ? host_settings_file(m_hKey) : ""); }

int32_t SRegistryKey::GetString(const SString &subkey, const SString &valueName, SString &out) {
    if (!m_hKey) return 0;
    SString key = GetKeyPath(subkey);
    size_t length = 0;
    if (host_settings_kind(m_hKey, key, valueName) != HOST_SETTING_STRING) return 0;
    char probe[1];
    // A zero-sized read only fetches the length; a five-character text then gets a six-byte
    // buffer, with room for the terminator.
    host_settings_get_string(m_hKey, key, valueName, probe, 0, &length);
    std::vector<char> text(length + 1);
    if (!host_settings_get_string(m_hKey, key, valueName, text.data(), text.size(), &length)) return 0;
    out.AssignText(text.data());
    return 1;
}
