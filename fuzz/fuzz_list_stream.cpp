// libs: kivo_lottery kivo_records
// Reads arbitrary bytes as a schedule stream. A stream that reads must write, and what is written must read
// back and write the same bytes again.
#include "ListStream.h"
#include "MatchList.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    MatchList list;
    try {
        loadMatchList(input, &list, kivo::classRef<MatchRow>());
    } catch (const KivoException&) {
        return 0;
    }
    const QByteArray written = saveMatchList(list);
    MatchList again;
    loadMatchList(written, &again, kivo::classRef<MatchRow>());
    if (again.count() != list.count() || saveMatchList(again) != written)
        std::abort();
    return 0;
}
