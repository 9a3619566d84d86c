// Adds or removes one folder in the current user's Path (the value Path of HKCU\Environment),
// for the installer's option that puts co2ctl on PATH and for the uninstaller that takes it
// off again:
//
//   path_entry add FOLDER      exit status 0: added; 1: there already, nothing changed
//   path_entry remove FOLDER   exit status 0: removed; 1: not there, nothing changed
//                              exit status 2: the value could not be read or written
//
// The installer's own strings hold 1,024 characters, and a Path edited with them is cut
// short; this program reads and writes the value whole, whatever its length. It keeps the
// value's type (REG_EXPAND_SZ, as Windows makes it, so that entries such as %USERPROFILE%\bin
// stay unexpanded) and changes nothing but the one entry: the rest of the value stays as it
// was, character for character, and adding then removing gives back the value as it was.
//
// Adding looks for the folder as Windows would find it (letter case, one trailing backslash,
// quotes and variables aside), so that it is never there twice. Removing takes only an entry
// that is exactly the folder as added: an entry the user wrote in another form is theirs.
//
// Programs started afterwards see the change; running ones are told with WM_SETTINGCHANGE
// ("Environment"), as Windows' own settings dialog does, so that Explorer passes the new Path
// to the command prompts it starts.

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

enum { kChanged = 0, kUnchanged = 1, kFailed = 2 };

static const wchar_t kKey[] = L"Environment";
static const wchar_t kValue[] = L"Path";

typedef struct {
    wchar_t *text;   // not terminated; NULL when the value is missing
    size_t length;   // in characters, without any terminating NULs
    DWORD type;      // REG_EXPAND_SZ or REG_SZ
    BOOL exists;
} PathValue;

static void complain(const wchar_t *what, LONG error)
{
    wchar_t reason[512] = L"";
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, (DWORD)error,
                   0, reason, sizeof reason / sizeof reason[0], NULL);
    fwprintf(stderr, L"path_entry: %ls: %ls (%ld)\n", what, reason, (long)error);
}

static LONG readPath(HKEY key, PathValue *value)
{
    memset(value, 0, sizeof *value);
    value->type = REG_EXPAND_SZ;
    for (;;) {
        DWORD type = 0;
        DWORD bytes = 0;
        LONG error = RegQueryValueExW(key, kValue, NULL, &type, NULL, &bytes);
        if (error == ERROR_FILE_NOT_FOUND)
            return ERROR_SUCCESS;
        if (error != ERROR_SUCCESS)
            return error;
        if (type != REG_EXPAND_SZ && type != REG_SZ)
            return ERROR_INVALID_DATA;
        // Room for a terminating NUL the stored value may lack.
        wchar_t *text = calloc(bytes / sizeof(wchar_t) + 1, sizeof(wchar_t));
        if (!text)
            return ERROR_NOT_ENOUGH_MEMORY;
        DWORD got = bytes;
        error = RegQueryValueExW(key, kValue, NULL, &type, (BYTE *)text, &got);
        if (error == ERROR_MORE_DATA) {  // changed between the two calls: read it again
            free(text);
            continue;
        }
        if (error != ERROR_SUCCESS) {
            free(text);
            return error;
        }
        size_t length = got / sizeof(wchar_t);
        while (length > 0 && text[length - 1] == L'\0')
            --length;
        value->text = text;
        value->length = length;
        value->type = type;
        value->exists = TRUE;
        return ERROR_SUCCESS;
    }
}

static LONG writePath(HKEY key, const PathValue *value, const wchar_t *text, size_t length)
{
    if (length == 0)
        return RegDeleteValueW(key, kValue);
    wchar_t *terminated = malloc((length + 1) * sizeof(wchar_t));
    if (!terminated)
        return ERROR_NOT_ENOUGH_MEMORY;
    memcpy(terminated, text, length * sizeof(wchar_t));
    terminated[length] = L'\0';
    LONG error = RegSetValueExW(key, kValue, 0, value->type, (const BYTE *)terminated,
                                (DWORD)((length + 1) * sizeof(wchar_t)));
    free(terminated);
    return error;
}

// A Path entry in the form in which it names its folder: variables expanded, surrounding
// quotes and one trailing backslash (not a drive's root, C:\) dropped. Freed by the caller.
static wchar_t *folderOf(const wchar_t *entry, size_t length)
{
    wchar_t *raw = malloc((length + 1) * sizeof(wchar_t));
    if (!raw)
        return NULL;
    memcpy(raw, entry, length * sizeof(wchar_t));
    raw[length] = L'\0';
    DWORD needed = ExpandEnvironmentStringsW(raw, NULL, 0);
    wchar_t *folder = needed ? malloc(needed * sizeof(wchar_t)) : NULL;
    if (folder && ExpandEnvironmentStringsW(raw, folder, needed) == 0) {
        free(folder);
        folder = NULL;
    }
    if (!folder) {
        folder = raw;
    } else {
        free(raw);
    }
    size_t n = wcslen(folder);
    if (n >= 2 && folder[0] == L'"' && folder[n - 1] == L'"') {
        memmove(folder, folder + 1, (n - 2) * sizeof(wchar_t));
        n -= 2;
        folder[n] = L'\0';
    }
    if (n > 3 && (folder[n - 1] == L'\\' || folder[n - 1] == L'/'))
        folder[--n] = L'\0';
    return folder;
}

static BOOL sameFolder(const wchar_t *entry, size_t length, const wchar_t *folder)
{
    wchar_t *a = folderOf(entry, length);
    wchar_t *b = folderOf(folder, wcslen(folder));
    BOOL same = a && b && CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
    free(a);
    free(b);
    return same;
}

// Writes the new value made in text (which it frees) as the user's Path.
static int writeNewPath(HKEY key, const PathValue *value, wchar_t *text, size_t length)
{
    LONG error = writePath(key, value, text, length);
    free(text);
    if (error != ERROR_SUCCESS) {
        complain(L"cannot write HKCU\\Environment\\Path", error);
        return kFailed;
    }
    return kChanged;
}

static int add(HKEY key, const PathValue *value, const wchar_t *folder)
{
    for (size_t start = 0; start <= value->length;) {
        size_t end = start;
        while (end < value->length && value->text[end] != L';')
            ++end;
        if (end > start && sameFolder(value->text + start, end - start, folder))
            return kUnchanged;
        start = end + 1;
    }
    // At the end, where it takes precedence over nothing the user put there. A value that
    // ends in a separator keeps ending in one, so that removing the entry with the separator
    // before it gives back the value as it was.
    size_t folderLength = wcslen(folder);
    size_t length = value->length;
    wchar_t *text = malloc((length + folderLength + 2) * sizeof(wchar_t));
    if (!text)
        return kFailed;
    if (length)
        memcpy(text, value->text, length * sizeof(wchar_t));
    BOOL endsInSeparator = length > 0 && text[length - 1] == L';';
    if (length > 0 && !endsInSeparator)
        text[length++] = L';';
    memcpy(text + length, folder, folderLength * sizeof(wchar_t));
    length += folderLength;
    if (endsInSeparator)
        text[length++] = L';';
    return writeNewPath(key, value, text, length);
}

static int removeEntry(HKEY key, const PathValue *value, const wchar_t *folder)
{
    size_t folderLength = wcslen(folder);
    // The last entry that is exactly the folder: adding put it at the end.
    BOOL found = FALSE;
    size_t foundStart = 0;
    for (size_t start = 0; start <= value->length;) {
        size_t end = start;
        while (end < value->length && value->text[end] != L';')
            ++end;
        if (end - start == folderLength
            && wmemcmp(value->text + start, folder, folderLength) == 0) {
            found = TRUE;
            foundStart = start;
        }
        start = end + 1;
    }
    if (!found)
        return kUnchanged;
    // The entry and the separator before it (after it, when it is the first).
    size_t cutStart = foundStart;
    size_t cutEnd = foundStart + folderLength;
    if (cutStart > 0)
        --cutStart;
    else if (cutEnd < value->length)
        ++cutEnd;
    size_t length = value->length - (cutEnd - cutStart);
    wchar_t *text = malloc((length + 1) * sizeof(wchar_t));
    if (!text)
        return kFailed;
    memcpy(text, value->text, cutStart * sizeof(wchar_t));
    memcpy(text + cutStart, value->text + cutEnd, (value->length - cutEnd) * sizeof(wchar_t));
    return writeNewPath(key, value, text, length);
}

int wmain(int argc, wchar_t **argv)
{
    BOOL adding = argc == 3 && wcscmp(argv[1], L"add") == 0;
    BOOL removing = argc == 3 && wcscmp(argv[1], L"remove") == 0;
    if ((!adding && !removing) || argv[2][0] == L'\0' || wcschr(argv[2], L';')) {
        fwprintf(stderr, L"usage: path_entry add|remove FOLDER (a folder without ';')\n");
        return kFailed;
    }
    HKEY key;
    LONG error = RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, NULL, 0,
                                 KEY_QUERY_VALUE | KEY_SET_VALUE, NULL, &key, NULL);
    if (error != ERROR_SUCCESS) {
        complain(L"cannot open HKCU\\Environment", error);
        return kFailed;
    }
    PathValue value;
    error = readPath(key, &value);
    if (error != ERROR_SUCCESS) {
        complain(L"cannot read HKCU\\Environment\\Path", error);
        RegCloseKey(key);
        return kFailed;
    }
    int status = adding ? add(key, &value, argv[2]) : removeEntry(key, &value, argv[2]);
    free(value.text);
    RegCloseKey(key);
    if (status == kChanged) {
        DWORD_PTR result;
        SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, (LPARAM)L"Environment",
                            SMTO_ABORTIFHUNG, 5000, &result);
    }
    return status;
}
