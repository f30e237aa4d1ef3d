#pragma once
// Reads the program's settings where the original read its registry key:
// "Software\Brisvale Interactive\" + application key + "\" + subkey, one
// value name under it.
#include "SString.h"

struct host_settings;

class SRegistryKey {
public:
    SRegistryKey() : m_hKey(nullptr) {}
    ~SRegistryKey();
    SRegistryKey(const SRegistryKey &) = delete;
    SRegistryKey &operator=(const SRegistryKey &) = delete;

    // Opens the application's key for reading; 1 on success.
    int32_t Open(const SString &applicationKey);
    // 1 and the text when the value exists and is a string; else 0 and out
    // is left alone.
    int32_t GetString(const SString &subkey, const SString &valueName, SString &out);
    void Close();

    // The settings key under which subkey's values live.
    SString GetKeyPath(const SString &subkey) const;
    // The file the values are read from (for messages that must say where
    // a value was looked for); empty before Open.
    SString GetFileName() const;

private:
    host_settings *m_hKey;
    SString m_sKey;
};
