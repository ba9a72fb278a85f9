// Loading a 10 MiB ticket upload file beside awk doing the same filtering on the same file.
//
//   bench_tickets            generate the files, run both, print time, peak memory and the ratios
//
// Two files of exactly 10,485,760 bytes: game 47 with two-character codes (three a line) and game 44 with
// one-character codes (five a line). The loader and awk each run as a child process (best of five runs);
// peak memory is the child's maximum resident set. The goal: at most 1.5 x awk's time and a peak of at most
// 8 x the file size.

#include "Game.h"
#include "Games.h"
#include "TicketFile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Run
{
    double seconds = 0;
    long peakKiB = 0;
    std::string out;
};

// Runs argv to its end; wall time and the child's own peak resident set.
Run runChild(const std::vector<std::string>& argv)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        setenv("LC_ALL", "C", 1);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipeFds[1]);
    Run run;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        run.out.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    while (!run.out.empty() && run.out.back() == '\n')
        run.out.pop_back();
    return run;
}

Run best(const std::vector<std::string>& argv)
{
    Run result;
    for (int i = 0; i < 5; ++i) {
        const Run r = runChild(argv);
        if (i == 0 || r.seconds < result.seconds) {
            const long peak = std::max(result.peakKiB, r.peakKiB);
            result = r;
            result.peakKiB = peak;
        }
    }
    return result;
}

// Lines of `perLine` random default codes of the game until exactly MaxTicketFileBytes.
QByteArray generate(int game, int perLine, char separator)
{
    const QStringList codes = uploadCodeLayout(game).defaultCodes;
    QByteArray out;
    out.reserve(MaxTicketFileBytes);
    QRandomGenerator random(game);
    while (true) {
        QByteArray line;
        for (int i = 0; i < perLine; ++i) {
            if (i > 0)
                line += separator;
            line += codes[static_cast<qsizetype>(random.bounded(codes.size()))].toLatin1();
        }
        line += "\r\n";
        if (out.size() + line.size() > MaxTicketFileBytes)
            break;
        out += line;
    }
    out += QByteArray(MaxTicketFileBytes - out.size(), ' ');
    return out;
}

// The child: load the file as the upload dialog does and print tickets and codes.
int loadChild(const char* file, int game)
{
    const Game* lotto = gameById(game);
    const UploadCodeLayout& layout = uploadCodeLayout(game);
    const TicketLoadResult r = loadTicketFile(
        QString::fromLocal8Bit(file),
        TicketCodes::fromMapping(buildCodeMapping(layout.defaultCodes, lotto->titleList()), layout.codeLength));
    if (r.status != TicketLoadStatus::Loaded)
        return 1;
    long long codes = 0;
    for (int row = 0; row < r.table.rowCount(); ++row)
        codes += r.table.cellCount(row);
    std::printf("%d tickets, %lld codes\n", r.table.rowCount(), codes);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--load")
        return loadChild(argv[2], std::atoi(argv[3]));

    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    struct Case
    {
        int game;
        int perLine;
        char separator;
    };
    bool allMet = true;
    for (const Case& c : {Case {GameIdCorrectScore, 3, ' '}, Case {GameIdHandicapResult, 5, ','}}) {
        const QString name = dir.filePath(QStringLiteral("tickets-%1.txt").arg(c.game));
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly) || f.write(generate(c.game, c.perLine, c.separator)) != MaxTicketFileBytes)
            return 1;
        f.close();
        const UploadCodeLayout& layout = uploadCodeLayout(c.game);
        QString chars;
        for (const QString& code : layout.defaultCodes)
            for (QChar ch : code)
                if (!chars.contains(ch))
                    chars += ch;
        const std::string file = name.toStdString();
        const std::string program = QCoreApplication::applicationFilePath().toStdString();
        const Run ours = best({program, "--load", file, std::to_string(c.game)});
        // Keep the code characters of each line, cut them into groups of the code length, count the groups.
        const std::string script = "{ gsub(/[^" + chars.toStdString()
            + "]/, \"\"); if (length($0) > 0) n += int((length($0) + " + std::to_string(layout.codeLength - 1) + ") / "
            + std::to_string(layout.codeLength) + ") } END { print n \" groups\" }";
        const Run awk = best({"awk", script, file});
        const double timeRatio = ours.seconds / awk.seconds;
        const double memoryRatio = static_cast<double>(ours.peakKiB) * 1024.0 / static_cast<double>(MaxTicketFileBytes);
        const bool met = timeRatio <= 1.5 && memoryRatio <= 8.0;
        allMet = allMet && met;
        std::printf("game %d, %lld bytes, code length %d\n", c.game, static_cast<long long>(MaxTicketFileBytes),
                    layout.codeLength);
        std::printf("  loader: %8.3f s  peak %7ld KiB  (%s)\n", ours.seconds, ours.peakKiB, ours.out.c_str());
        std::printf("  awk:    %8.3f s  peak %7ld KiB  (%s)\n", awk.seconds, awk.peakKiB, awk.out.c_str());
        std::printf("  time %.2f x awk (goal <= 1.5), peak %.2f x file size (goal <= 8): %s\n", timeRatio, memoryRatio,
                    met ? "met" : "NOT MET");
    }
    return allMet ? 0 : 2;
}
