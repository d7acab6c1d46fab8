// Fuzz target: a value typed into a field of each type, as text, as bytes and as
// a number, then kept in the row store and read back; and the same value handed
// to the row store as a driver would.

#include "core/dberror.h"
#include "core/field.h"
#include "rows/rowstore.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const FieldType type = FieldType(data[0] % 8);
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    QVariantList inputs{QString::fromUtf8(bytes), bytes};
    if (bytes.size() >= 8) {
        double d;
        qlonglong n;
        std::memcpy(&d, bytes.constData(), sizeof d);
        std::memcpy(&n, bytes.constData(), sizeof n);
        inputs << d << n;
    }
    RowStore store;
    store.reset({type});
    store.addRow();
    for (const QVariant &input : inputs) {
        store.setValue(0, 0, input);
        store.value(0, 0);
        try {
            const QVariant typed = coerceToFieldType(input, type, QStringLiteral("f"));
            store.setValue(0, 0, typed);
            const QVariant kept = store.value(0, 0);
            // What a field accepted the store gives back unchanged.
            if ((type == FieldType::String || type == FieldType::Decimal || type == FieldType::Integer
                 || type == FieldType::Binary)
                && kept != typed)
                std::abort();
        } catch (const DbError &) {
        }
    }
    return 0;
}
