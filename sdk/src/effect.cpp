#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "frame/IQMMCommon.h"
#include "kaleidos/host.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/win32/files.h"
#include "sdk/src/catalog.h"
#include "sdk/src/framelink.h"
#include "sdk/src/module.h"
#include "sdk/src/pixels.h"
#include "sdk/src/settingsfile.h"

namespace kaleidos {

using kaleidos_sdk::ResultText;

namespace {

struct Variant {
    VARIANT v;
    Variant() { VariantInit(&v); }
    ~Variant() { VariantClear(&v); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
};

std::string Size(int32_t w, int32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

bool IsArea(const ParamInfo& p) { return p.dispid >= 2 && p.dispid <= 5; }

// Whether `dispid` is an edge of the effect area, and putting `value` moves
// it outward from `now` (Left and Top down, Right and Bottom up).
bool MovesOutward(int32_t dispid, int32_t value, int32_t now)
{
    return dispid == 2 || dispid == 3 ? value < now : value > now;
}

}  // namespace

struct Effect::Impl {
    const EffectInfo* info = nullptr;
    const kaleidos_desc::Effect* desc = nullptr;
    OpenOptions options;
    ComPtr<IBaseFilter> filter;
    ComPtr<IQMMCommon> common;
    ComPtr<IDispatch> dispatch;
    std::unique_ptr<kaleidos_sdk::FrameLink> link;
    bool keep = false;

    // Guards the held values and the connection against puts from other threads.
    mutable std::mutex mutex;
    std::vector<std::pair<int32_t, int32_t>> held;  // dispid, value: frame-dependent values before the first frame
    bool everConnected = false;
    std::atomic<int32_t> width{0};
    std::atomic<int32_t> height{0};
    std::vector<uint8_t> scratchIn;
    std::vector<uint8_t> scratchOut;

    const std::string& Title() const { return info->title; }

    size_t Index(int32_t dispid) const
    {
        for (size_t i = 0; i < info->params.size(); ++i)
            if (info->params[i].dispid == dispid) return i;
        throw Error(Title() + " has no parameter with DISPID " + std::to_string(dispid));
    }
    size_t Index(std::string_view name) const
    {
        const std::string folded = foldName(name);
        std::vector<std::string> names;
        for (size_t i = 0; i < info->params.size(); ++i) {
            const ParamInfo& p = info->params[i];
            if (folded == foldName(p.name) || folded == foldName(p.key)) return i;
            names.push_back(p.name);
        }
        const std::string near = closestNames(name, names);
        throw Error(Title() + " has no parameter \"" + std::string(name) + "\"" +
                    (near.empty() ? "" : "; did you mean " + near + "?"));
    }

    // The range of `p` now: for the connected frame, or the default geometry before one.
    ParamInfo Current(size_t i) const
    {
        const int32_t w = width.load(std::memory_order_relaxed);
        const int32_t h = height.load(std::memory_order_relaxed);
        if (w <= 0 || h <= 0) return info->params[i];
        return kaleidos_sdk::ParamAt(info->params[i], desc->params[i], w, h);
    }

    HRESULT Fetch(const ParamInfo& p, int32_t* value) const
    {
        Variant v, asLong;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        HRESULT hr = dispatch->Invoke(p.dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &v.v,
                                      nullptr, nullptr);
        if (FAILED(hr)) return hr;
        if (v.v.vt == VT_BOOL) {
            *value = v.v.boolVal ? 1 : 0;
            return S_OK;
        }
        hr = VariantChangeType(&asLong.v, &v.v, 0, VT_I4);
        if (FAILED(hr)) return hr;
        *value = asLong.v.lVal;
        return S_OK;
    }

    int32_t Read(const ParamInfo& p) const
    {
        int32_t value = 0;
        const HRESULT hr = Fetch(p, &value);
        if (FAILED(hr)) throw Error("cannot read " + Title() + " " + p.name + ": " + ResultText(hr), hr);
        return value;
    }

    void Put(const ParamInfo& p, int32_t value) const
    {
        Variant v;
        if (p.kind == ParamKind::Flag) {
            v.v.vt = VT_BOOL;
            v.v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        } else {
            v.v.vt = VT_I4;
            v.v.lVal = value;
        }
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS args{&v.v, &named, 1, 1};
        EXCEPINFO exc{};
        UINT argErr = 0;
        const HRESULT hr = dispatch->Invoke(p.dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &args, nullptr,
                                            &exc, &argErr);
        SysFreeString(exc.bstrSource);
        SysFreeString(exc.bstrDescription);
        SysFreeString(exc.bstrHelpFile);
        if (FAILED(hr)) throw Error("cannot set " + Title() + " " + p.name + ": " + ResultText(hr), hr);
    }

    // Puts the value and says what became of it. Called with the mutex held.
    SetResult PutAndReport(size_t i, int32_t value) const
    {
        const ParamInfo& p = info->params[i];
        Put(p, value);
        SetResult r;
        r.requested = value;
        r.stored = Read(p);
        const int32_t meant = p.kind == ParamKind::Flag ? (value != 0 ? 1 : 0) : value;
        r.clamped = r.stored != meant;
        if (r.clamped) r.message = Explain(i, value, r.stored);
        return r;
    }

    std::string Explain(size_t i, int32_t requested, int32_t kept) const
    {
        const ParamInfo now = Current(i);
        const std::string head = now.name + " " + std::to_string(requested);
        const std::string tail = "; stored " + std::to_string(kept);
        if (now.kind == ParamKind::Enumeration) return head + " is not one of its values" + tail;
        if (IsArea(now)) {
            const bool across = now.dispid == 2 || now.dispid == 4;
            const std::string edge = across ? "width " + std::to_string(width.load()) : "height " + std::to_string(height.load());
            if (width.load() > 0 && requested > now.maximum) return head + " is beyond the frame " + edge + tail;
            if (requested < 0) return head + " is outside the frame" + tail;
            // Each edge stays on its side of the opposite one.
            static const char* const relation[] = {" is not left of ", " is not above ", " is not right of ", " is not below "};
            const int32_t opposite = now.dispid <= 3 ? now.dispid + 2 : now.dispid - 2;
            const ParamInfo& other = info->params[Index(opposite)];
            return head + relation[now.dispid - 2] + other.name + " " + std::to_string(Read(other)) + tail;
        }
        if (requested < now.minimum) return head + " is below the minimum " + std::to_string(now.minimum) + tail;
        if (requested > now.maximum) return head + " is above the maximum " + std::to_string(now.maximum) + tail;
        return head + " was adjusted" + tail;
    }

    SetResult Set(size_t i, int32_t value)
    {
        std::lock_guard<std::mutex> g(mutex);
        const ParamInfo& p = info->params[i];
        if (p.frameDependent && !everConnected) {
            // Put now too, so settings saved before the first frame carry it;
            // it is put again, in its proper order, once the frame is known.
            Put(p, value);
            Hold(p.dispid, value);
            SetResult r;
            r.requested = value;
            r.stored = value;
            r.pending = true;
            return r;
        }
        return PutAndReport(i, value);
    }

    int32_t Get(size_t i) const
    {
        std::lock_guard<std::mutex> g(mutex);
        for (const auto& h : held)
            if (h.first == info->params[i].dispid) return h.second;
        return Read(info->params[i]);
    }

    // Puts several values in an order that lets each come out as asked: the
    // other parameters first, then the edges of the area that move outward,
    // then those that move inward, so every step keeps Left < Right and
    // Top < Bottom whenever the end result does. Called with the mutex held.
    void PutInOrder(const std::vector<std::pair<int32_t, int32_t>>& values) const
    {
        std::vector<std::pair<int, size_t>> order;  // rank, position in values
        for (size_t k = 0; k < values.size(); ++k) {
            const auto [dispid, value] = values[k];
            const ParamInfo& p = info->params[Index(dispid)];
            const int rank = !IsArea(p) ? 0 : MovesOutward(dispid, value, Read(p)) ? 1 : 2;
            order.emplace_back(rank, k);
        }
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [rank, k] : order) Put(info->params[Index(values[k].first)], values[k].second);
    }

    // Called with the mutex held, once the filter knows the frame size.
    void ApplyHeld()
    {
        const std::vector<std::pair<int32_t, int32_t>> values = held;
        held.clear();
        PutInOrder(values);
    }

    // The four edges at once, in an order that works from any area to any other.
    void SetArea(const std::vector<std::pair<int32_t, int32_t>>& edges)
    {
        std::lock_guard<std::mutex> g(mutex);
        // Before the first frame the puts are provisional (for the graph and
        // saved settings) and the values are held for it, as Set does.
        PutInOrder(edges);
        if (!everConnected)
            for (const auto& [dispid, value] : edges) Hold(dispid, value);
    }

    void Hold(int32_t dispid, int32_t value)
    {
        for (auto& h : held)
            if (h.first == dispid) {
                h.second = value;
                return;
            }
        held.emplace_back(dispid, value);
    }

    void ForgetHeld()
    {
        std::lock_guard<std::mutex> g(mutex);
        held.clear();
    }

    IQMMCommon* Common() const
    {
        if (!common) throw Error("the " + Title() + " filter offers no settings interface (IQMMCommon)");
        return common.Get();
    }

    void Connect(const kaleidos_sdk::LinkFormat& f)
    {
        std::lock_guard<std::mutex> g(mutex);
        width.store(0, std::memory_order_relaxed);
        height.store(0, std::memory_order_relaxed);
        try {
            link->Connect(f);
        } catch (const Error& e) {
            // Too small is the one refusal with a plain reason.
            if (f.width < info->minWidth || f.height < info->minHeight)
                throw Error("the " + Title() + " effect needs frames of at least " + Size(info->minWidth, info->minHeight) +
                                "; these are " + Size(f.width, f.height),
                            e.code());
            throw;
        }
        const size_t bytes = kaleidos_sdk::LinkFrameBytes(f);
        scratchIn.resize(bytes);
        scratchOut.resize(bytes);
        width.store(f.width, std::memory_order_relaxed);
        height.store(f.height, std::memory_order_relaxed);
        if (!everConnected) {
            everConnected = true;
            ApplyHeld();
        }
    }

    void Release() noexcept
    {
        link.reset();
        dispatch.Reset();
        // The filter writes its settings to the user's key as it goes when they
        // changed since it last read or wrote the key. A host's own values are
        // not the user's: the filter reads the key again, so it finds nothing
        // changed and writes nothing, and a save another program made meanwhile
        // stays.
        if (options.mode == SettingsMode::HostRules && !keep && common) common->LoadSettings();
        common.Reset();
        filter.Reset();
    }
};

Effect::Effect(std::string_view name, const OpenOptions& options) : m_impl(std::make_unique<Impl>())
{
    Impl& m = *m_impl;
    m.info = &findEffect(name);
    m.desc = &kaleidos_sdk::DescriptionOf(*m.info);
    m.options = options;
    try {
        kaleidos_sdk::CreateObject(m.desc->Clsid(), IID_IBaseFilter, m.filter.AsVoid(), options.modulePath,
                             "the " + m.info->title + " filter");
        if (FAILED(m.filter->QueryInterface(m.desc->Iid(), m.dispatch.AsVoid())) || !m.dispatch)
            throw Error("the " + m.info->title + " filter offers no automation interface");
        m.filter->QueryInterface(IID_IQMMCommon, m.common.AsVoid());
        m.link = std::make_unique<kaleidos_sdk::FrameLink>(m.filter.Get(), m.info->title);
        if (options.mode == SettingsMode::HostRules) resetToDefaults();
    } catch (...) {
        m.Release();
        throw;
    }
}

Effect::~Effect()
{
    if (m_impl) m_impl->Release();
}

Effect::Effect(Effect&&) noexcept = default;
Effect& Effect::operator=(Effect&& other) noexcept
{
    if (this != &other) {
        if (m_impl) m_impl->Release();
        m_impl = std::move(other.m_impl);
    }
    return *this;
}

const EffectInfo& Effect::info() const { return *m_impl->info; }

const ParamInfo& Effect::param(std::string_view name) const { return m_impl->info->params[m_impl->Index(name)]; }
ParamInfo Effect::currentParam(std::string_view name) const { return m_impl->Current(m_impl->Index(name)); }
ParamInfo Effect::paramAt(std::string_view name, int32_t width, int32_t height) const
{
    const size_t i = m_impl->Index(name);
    if (width <= 0 || height <= 0) return m_impl->info->params[i];
    return kaleidos_sdk::ParamAt(m_impl->info->params[i], m_impl->desc->params[i], width, height);
}
int32_t Effect::get(std::string_view name) const { return m_impl->Get(m_impl->Index(name)); }
int32_t Effect::get(int32_t dispid) const { return m_impl->Get(m_impl->Index(dispid)); }
SetResult Effect::set(std::string_view name, int32_t value) { return m_impl->Set(m_impl->Index(name), value); }
SetResult Effect::set(int32_t dispid, int32_t value) { return m_impl->Set(m_impl->Index(dispid), value); }

void Effect::setArea(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    m_impl->SetArea({{2, left}, {3, top}, {4, right}, {5, bottom}});
    set("EffectAreaEnabled", 1);
}

// ---- Settings ------------------------------------------------------------------

void Effect::resetToDefaults()
{
    // Loading resets every parameter to its default before the first key is
    // read, so importing an empty settings file leaves exactly the defaults.
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/kaleidos-defaults-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw Error(std::string("cannot create a temporary file: ") + std::strerror(errno));
    ::close(fd);
    BSTR file = BstrFromUtf8(name);
    m_impl->Common()->ImportSettings(file);
    SysFreeString(file);
    ::unlink(name.c_str());
    m_impl->ForgetHeld();
}

void Effect::loadStored()
{
    // As the filter loads them when it is made: from the defaults, every
    // stored value up to the first that cannot be read. No stored settings
    // at all leave the defaults.
    m_impl->Common()->LoadSettings();
    m_impl->ForgetHeld();
}

void Effect::importSettings(const std::string& path)
{
    // The module reads a backslash in a settings file's name as a directory
    // separator; the checks here look at the same file.
    const std::string native = NativePath(path);
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Error("cannot read " + path + ": " + std::strerror(errno));
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    // The module reads the file more than once: a pipe would be empty the second time.
    if (!regular) throw Error("cannot read " + path + ": not a regular file");
    BSTR file = BstrFromUtf8(path);
    const HRESULT hr = m_impl->Common()->ImportSettings(file);
    SysFreeString(file);
    if (FAILED(hr)) {
        // The stores answer only E_FAIL for what is wrong in the file (part of
        // it may have loaded): the reason is found by reading it again.
        const std::string why = hr == E_FAIL ? kaleidos_sdk::ImportProblem(path, *m_impl->desc) : "";
        throw Error("cannot import " + m_impl->Title() + " settings from " + path + ": " +
                        (why.empty() ? ResultText(hr) : why),
                    hr);
    }
    m_impl->ForgetHeld();
}

void Effect::exportSettings(const std::string& path)
{
    // The module replaces the file in one step once everything is written, so
    // a failed export leaves the old file as it was. It would create missing
    // directories (reading a backslash as one); a host writes only where the
    // directory exists.
    const std::string native = NativePath(path);
    if (const int error = ParentDirectoryExists(native)) throw Error("cannot write " + path + ": " + std::strerror(error));
    struct stat st {};
    if (::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw Error("cannot write " + path + ": it is a directory");
    BSTR file = BstrFromUtf8(path);
    const HRESULT hr = m_impl->Common()->ExportSettings(file);
    SysFreeString(file);
    if (FAILED(hr)) throw Error("cannot write " + path + ": " + ResultText(hr), hr);
}

std::vector<uint8_t> Effect::saveToMemory() const
{
    IQMMCommon* common = m_impl->Common();
    LONG size = 0;
    HRESULT hr = common->WriteToMemory(nullptr, &size);
    if (FAILED(hr) || size <= 0) throw Error("cannot size the " + m_impl->Title() + " settings: " + ResultText(hr), hr);
    std::vector<uint8_t> block(static_cast<size_t>(size));
    hr = common->WriteToMemory(reinterpret_cast<char*>(block.data()), &size);
    if (FAILED(hr)) throw Error("cannot write the " + m_impl->Title() + " settings: " + ResultText(hr), hr);
    return block;
}

void Effect::loadFromMemory(const uint8_t* data, size_t size)
{
    IQMMCommon* common = m_impl->Common();
    LONG expected = 0;
    HRESULT hr = common->WriteToMemory(nullptr, &expected);
    if (FAILED(hr)) throw Error("cannot size the " + m_impl->Title() + " settings: " + ResultText(hr), hr);
    // The filter reads exactly its own size from the block: a shorter one would be read past its end.
    if (!data || size != static_cast<size_t>(expected))
        throw Error("a " + m_impl->Title() + " settings block is " + std::to_string(expected) + " bytes, not " +
                    std::to_string(size));
    std::vector<char> copy(data, data + size);
    hr = common->LoadFromMemory(copy.data());
    if (FAILED(hr)) throw Error("cannot load the " + m_impl->Title() + " settings block: " + ResultText(hr), hr);
    m_impl->ForgetHeld();
}

void Effect::keepSettings()
{
    const HRESULT hr = m_impl->Common()->CommitSettings();
    if (FAILED(hr)) throw Error("cannot store the " + m_impl->Title() + " settings: " + ResultText(hr), hr);
    m_impl->keep = true;
}

// ---- Frames --------------------------------------------------------------------

namespace {

template <class View>
void CheckView(const View& v, const char* which, const std::string& title)
{
    if (!v.data) throw Error(title + ": the " + which + " frame has no memory");
    if (v.width <= 0 || v.height <= 0)
        throw Error(title + ": the " + which + " frame is " + Size(v.width, v.height) + ", not a picture");
    const int bpp = kaleidos_sdk::BytesPerPixel(v.format);
    if (bpp == 0) throw Error(title + ": the " + which + " frame has an unknown pixel format");
    if (v.stride < static_cast<ptrdiff_t>(v.width) * bpp)
        throw Error(title + ": the " + which + " frame's stride " + std::to_string(v.stride) + " is less than its row of " +
                    std::to_string(static_cast<int64_t>(v.width) * bpp) + " bytes");
}

// The bytes a view spans, first row to last.
template <class View>
std::pair<uintptr_t, uintptr_t> Span(const View& v)
{
    const auto start = reinterpret_cast<uintptr_t>(v.data);
    const auto length = static_cast<uintptr_t>(v.stride) * static_cast<uintptr_t>(v.height - 1) +
                        static_cast<uintptr_t>(v.width) * static_cast<uintptr_t>(kaleidos_sdk::BytesPerPixel(v.format));
    return {start, start + length};
}

}  // namespace

void Effect::process(const FrameView& in, const MutableFrameView& out, int64_t time)
{
    Impl& m = *m_impl;
    CheckView(in, "input", m.Title());
    CheckView(out, "output", m.Title());
    if (in.width != out.width || in.height != out.height || in.format != out.format)
        throw Error(m.Title() + ": the output frame differs from the input in size or pixel format");
    const auto [inStart, inEnd] = Span(in);
    const auto [outStart, outEnd] = Span(out);
    const bool overlap = inStart < outEnd && outStart < inEnd;
    if (overlap && (in.data != out.data || in.stride != out.stride || in.bottomUp != out.bottomUp))
        throw Error(m.Title() + ": the input and output frames share memory but not their layout");

    prepare(in.width, in.height, in.format);
    const kaleidos_sdk::LinkFormat f = m.link->Format();
    const ptrdiff_t linkStride = kaleidos_sdk::LinkStride(f.width, f.gray);

    // The filter works in the caller's memory where the layout allows, so a
    // frame costs the effect plus at most one copy.
    const uint8_t* src = in.data;
    if (overlap || !kaleidos_sdk::InLinkLayout(in.format, in.width, in.stride, in.bottomUp, linkStride)) {
        if (overlap && kaleidos_sdk::InLinkLayout(in.format, in.width, in.stride, in.bottomUp, linkStride))
            std::memcpy(m.scratchIn.data(), in.data, m.scratchIn.size());
        else
            kaleidos_sdk::ToLink(in, m.scratchIn.data(), linkStride);
        src = m.scratchIn.data();
    }
    const bool direct = kaleidos_sdk::InLinkLayout(out.format, out.width, out.stride, out.bottomUp, linkStride);
    uint8_t* dst = direct ? out.data : m.scratchOut.data();
    m.link->Run(src, dst, time);
    if (!direct) kaleidos_sdk::FromLink(dst, linkStride, in, out);
}

void Effect::prepare(int32_t width, int32_t height, PixelFormat format)
{
    Impl& m = *m_impl;
    if (width <= 0 || height <= 0)
        throw Error(m.Title() + ": frames of " + Size(width, height) + " are not pictures");
    if (kaleidos_sdk::BytesPerPixel(format) == 0) throw Error(m.Title() + ": unknown pixel format");
    const kaleidos_sdk::LinkFormat f{width, height, format == PixelFormat::Gray8};
    if (!m.link->Connected() || !(m.link->Format() == f)) m.Connect(f);
}

void Effect::reset() { m_impl->link->Restart(); }

int32_t Effect::frameWidth() const { return m_impl->width.load(std::memory_order_relaxed); }
int32_t Effect::frameHeight() const { return m_impl->height.load(std::memory_order_relaxed); }

void* Effect::unknown() const
{
    IUnknown* u = m_impl->filter.Get();
    return u;
}

}  // namespace kaleidos
