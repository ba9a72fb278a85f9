// Windows: a snapshot of the running processes; a process is this user's when its token's user is ours.
#include "IProcessControl.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <tlhelp32.h>

#include <memory>
#include <vector>

namespace {

struct HandleCloser
{
    void operator()(HANDLE h) const
    {
        // OpenProcess reports failure as null but CreateToolhelp32Snapshot as
        // INVALID_HANDLE_VALUE, and unique_ptr itself skips only null.
        if (h && h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The user SID of a process's token, as bytes; empty when it cannot be read.
std::vector<BYTE> tokenUser(HANDLE process)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    const Handle owned(token);
    DWORD size = 0;
    // Called without a buffer, this fails by design and only reports the size needed, which varies
    // because the SID is stored behind the TOKEN_USER.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    // User.Sid points into this same buffer. Returning the vector keeps its heap block, so the
    // pointer stays valid; a copy would still point into the original.
    return buffer;
}

bool sameUser(const std::vector<BYTE>& a, const std::vector<BYTE>& b)
{
    // An unreadable user matches nobody, so two failed reads never count as equal. If our own user
    // is unreadable, findProcesses finds nothing.
    if (a.empty() || b.empty())
        return false;
    return EqualSid(reinterpret_cast<const TOKEN_USER*>(a.data())->User.Sid,
                    reinterpret_cast<const TOKEN_USER*>(b.data())->User.Sid);
}

class WindowsProcessControl final : public IProcessControl
{
public:
    explicit WindowsProcessControl(const QString& scope)
        : m_scope(scope.isEmpty() ? QString() : QFileInfo(scope).canonicalFilePath())
        , m_user(tokenUser(GetCurrentProcess()))
    { }

    QList<qint64> findProcesses(const QString& programName) override
    {
        QList<qint64> found;
        const Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        if (snapshot.get() == INVALID_HANDLE_VALUE)
            return found;
        PROCESSENTRY32W entry {};
        // Process32FirstW fails unless dwSize is set beforehand.
        entry.dwSize = sizeof(entry);
        const DWORD self = GetCurrentProcessId();
        for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
            // szExeFile is the file name with its extension and no folder, so programName must
            // have that form too.
            if (entry.th32ProcessID == self
                || QString::fromWCharArray(entry.szExeFile).compare(programName, Qt::CaseInsensitive) != 0)
                continue;
            // This limited right is enough for both the token query and the image path below.
            const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
            if (!process || !sameUser(tokenUser(process.get()), m_user))
                continue;
            if (!m_scope.isEmpty()) {
                wchar_t path[MAX_PATH * 4];
                // Goes in as the capacity in characters and comes back as the path's length
                // without the terminator.
                DWORD length = MAX_PATH * 4;
                if (!QueryFullProcessImageNameW(process.get(), 0, path, &length))
                    continue;
                const QString program
                    = QDir::fromNativeSeparators(QString::fromWCharArray(path, static_cast<int>(length)));
                // The added slash stops sibling folders from matching: C:/App accepts
                // C:/App/bin/x.exe but not C:/Apps/x.exe.
                if (!program.startsWith(m_scope + QLatin1Char('/'), Qt::CaseInsensitive))
                    continue;
            }
            found.append(entry.th32ProcessID);
        }
        return found;
    }

    // Windows has no polite request to another program's process; both ask and force terminate it.
    bool endProcess(qint64 pid, bool) override
    {
        const Handle process(OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid)));
        // TerminateProcess only starts the termination, so the process may still exist briefly
        // after true is returned.
        return process && TerminateProcess(process.get(), 0);
    }

private:
    // Canonical, with forward slashes; when empty, findProcesses skips the folder check.
    QString m_scope;
    std::vector<BYTE> m_user;
};

} // namespace

std::unique_ptr<IProcessControl> createProcessControl(const QString& scopeFolder)
{
    return std::make_unique<WindowsProcessControl>(scopeFolder);
}
