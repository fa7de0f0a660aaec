// Every effect's frame routines: fuzzed settings and parameter puts, before
// and between frames, on frames of any small size and either row order.
#include "frame/mediatypes.h"
#include "frame/test_effect.h"
#include "frame/video_fixtures.h"
#include "fuzz_support.h"

namespace {
// Sends one value the way a scripting client would, through IDispatch. Only the low bit of `value`
// counts for a flag, so 2 gives VARIANT_FALSE and 3 gives VARIANT_TRUE; other kinds get all 32
// bits as a signed number.
void Put(IDispatch* dispatch, const kaleidos_desc::Param& p, uint32_t value)
{
    VARIANT v;
    VariantInit(&v);
    if (p.kind == kaleidos_desc::Kind::Flag) {
        v.vt = VT_BOOL;
        v.boolVal = (value & 1) ? VARIANT_TRUE : VARIANT_FALSE;
    } else {
        v.vt = VT_I4;
        v.lVal = static_cast<LONG>(value);
    }
    // A property put must pass its value as an argument named DISPID_PROPERTYPUT, hence one
    // argument and one named argument.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS args{&v, &named, 1, 1};
    // The result is dropped because a refused value is as acceptable here as one that is taken.
    dispatch->Invoke(p.dispid, IID_NULL, 0, DISPATCH_PROPERTYPUT, &args, nullptr, nullptr, nullptr);
}

// Values near the edges of the ranges come up more often than chance gives.
uint32_t Value(FuzzInput& in, const kaleidos_desc::Param& p)
{
    // Both reads come before the switch, so a value uses five input bytes whichever case is
    // picked.
    const uint8_t how = in.Byte();
    const uint32_t raw = in.Word();
    switch (how % 4) {
        // Gives one below the limit, the limit or one above it. The sum is unsigned and wraps:
        // minimum 0 with remainder 0 gives 0xFFFFFFFF, which Put casts to -1.
        case 0: return static_cast<uint32_t>(p.minimum) + raw % 3 - 1;
        case 1: return static_cast<uint32_t>(p.maximum) + raw % 3 - 1;
        case 2: return raw % 2048;
        default: return raw;
    }
}

void Puts(FuzzInput& in, IDispatch* dispatch, const kaleidos_desc::Effect& desc)
{
    // Zero to five puts; once the input has run out Below gives 0 and nothing is put.
    const size_t count = in.Below(6);
    for (size_t i = 0; i < count; ++i) {
        const kaleidos_desc::Param& p = desc.params[in.Below(desc.params.size())];
        Put(dispatch, p, Value(in, p));
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const size_t which = in.Byte() % kaleidos_desc::kEffectCount;
    const kaleidos_desc::Effect& desc = *kaleidos_desc::kEffects[which];
    CQEFXCommon* filter = NewEffectFilter(which);
    if (!filter) return 0;
    // InterfaceOf hands back borrowed pointers, so neither is released here and neither may be
    // used after ReleaseFilter.
    IQMMCommon* common = InterfaceOf<IQMMCommon>(filter, IID_IQMMCommon);
    IDispatch* dispatch = InterfaceOf<IDispatch>(filter, desc.Iid());
    if (!common || !dispatch) abort();

    // Settings as a memory block of the filter's binary form.
    LONG formSize = 0;
    // A null block only asks for the size.
    common->WriteToMemory(nullptr, &formSize);
    std::vector<uint8_t> settings = in.Bytes(static_cast<size_t>(formSize));
    if (in.Byte() & 1) common->LoadFromMemory(reinterpret_cast<char*>(settings.data()));
    Puts(in, dispatch, desc);

    const LONG width = static_cast<LONG>(1 + in.Below(40));
    const LONG rows = static_cast<LONG>(1 + in.Below(40));
    // A negative height means rows stored top down.
    const LONG height = (in.Byte() & 1) ? -rows : rows;
    CUpstreamPin upstream;
    const CMediaType mt = MakeRgb24(width, height);
    if (filter->GetPin(0)->ReceiveConnection(&upstream, &mt) == S_OK) {
        Puts(in, dispatch, desc);
        LONG bytes = 0;
        FrameLayout(width, height, 24, nullptr, &bytes);
        if (filter->StartStreaming() == S_OK) {
            const size_t frames = 1 + in.Below(3);
            for (size_t f = 0; f < frames; ++f) {
                TestSample input(static_cast<size_t>(bytes)), output(static_cast<size_t>(bytes), 0xEE);
                input.sample->SetActualDataLength(bytes);
                // Bytes pads with zeros, so a short input still fills the whole frame.
                input.Fill(in.Bytes(static_cast<size_t>(bytes)));
                filter->Transform(input.sample, output.sample);
                Puts(in, dispatch, desc);
            }
            filter->StopStreaming();
        }
        filter->GetPin(0)->Disconnect();
    }
    // Going back to the stored settings leaves the filter no changes to write when it is released.
    common->LoadSettings();
    ReleaseFilter(filter);
    return 0;
}
