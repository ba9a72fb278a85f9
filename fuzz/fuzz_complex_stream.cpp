// libs: kivo_lottery kivo_records
// Reads arbitrary bytes as a schedule stream. A stream that reads must write, and what is written must read
// back and write the same bytes again.
#include "ovComplexStream.h"
#include "ovMatchList.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TovMatchList list;
    try {
        LoadMatchList(input, &list, kivo::classRef<TovMatchItem>());
    } catch (const KivoException&) {
        return 0;
    }
    const QByteArray written = SaveMatchList(list);
    TovMatchList again;
    LoadMatchList(written, &again, kivo::classRef<TovMatchItem>());
    if (again.Count() != list.Count() || SaveMatchList(again) != written)
        std::abort();
    return 0;
}
