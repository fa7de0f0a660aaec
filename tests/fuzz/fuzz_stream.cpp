// The binary settings form: IPersistStream Load of every filter, memory
// blocks, and the stream store's records. What loads saves and loads again
// to the same settings.
#include "fuzz_support.h"
#include "persist/StreamStore.h"
#include "platform/com/comptr.h"

namespace {
ComPtr<IStream> StreamOf(const std::vector<uint8_t>& bytes)
{
    ComPtr<IStream> s;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, s.ReleaseAndGetAddressOf()))) abort();
    if (!bytes.empty()) s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    return s;
}

std::vector<char> Form(IQMMCommon* common)
{
    LONG size = 0;
    if (FAILED(common->WriteToMemory(nullptr, &size)) || size <= 0) abort();
    std::vector<char> block(static_cast<size_t>(size));
    if (FAILED(common->WriteToMemory(block.data(), &size))) abort();
    return block;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const uint8_t which = in.Byte();
    const size_t stringSize = in.Below(80);
    const std::vector<uint8_t> rest = in.Rest();

    CQEFXCommon* filter = NewEffectFilter(which);
    if (!filter) return 0;
    IPersistStream* persist = InterfaceOf<IPersistStream>(filter, IID_IPersistStream);
    IQMMCommon* common = InterfaceOf<IQMMCommon>(filter, IID_IQMMCommon);
    if (!persist || !common) abort();

    ComPtr<IStream> stream = StreamOf(rest);
    if (SUCCEEDED(persist->Load(stream.Get()))) {
        const std::vector<char> loaded = Form(common);
        ComPtr<IStream> saved = StreamOf({});
        if (FAILED(persist->Save(saved.Get(), TRUE))) abort();
        LARGE_INTEGER zero{};
        saved->Seek(zero, STREAM_SEEK_SET, nullptr);
        if (FAILED(persist->Load(saved.Get())) || Form(common) != loaded) abort();
    }
    ULARGE_INTEGER max{};
    persist->GetSizeMax(&max);

    // A memory block as large as the binary form, the fuzz bytes in front.
    std::vector<char> block = Form(common);
    std::copy_n(rest.begin(), std::min(block.size(), rest.size()), block.begin());
    common->LoadFromMemory(block.data());

    // String records, which the filters never write but the store reads.
    ComPtr<IStream> strings = StreamOf(rest);
    CQWStreamPersistence store(strings.Get());
    std::vector<char> text(stringSize + 1, '#');
    store.ReadValue(text.data(), static_cast<ULONG>(stringSize), "s", String, 0);

    common->LoadSettings();  // as stored again: nothing to write when it goes
    ReleaseFilter(filter);
    return 0;
}
