// _kaleidos: the host library as seen from Python. The kaleidos package wraps
// it in Python's habits; this layer keeps to checking arrays, mapping errors
// and letting go of the GIL while a frame runs.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <kaleidos/host.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

namespace py = pybind11;

namespace {

// A plain global because the exception translator captures nothing. It keeps its own reference to
// the class for the life of the process, apart from the one the module holds.
PyObject* g_error = nullptr;  // kaleidos.Error

// One Effect and the lock that keeps its frames and settings calls to one
// thread at a time, as the host library asks; parameters need no lock.
struct PyEffect {
    // The effect is moved in rather than the whole object being moved later, since a mutex can't
    // be moved.
    explicit PyEffect(kaleidos::Effect&& e) : effect(std::move(e)) {}
    kaleidos::Effect effect;
    std::mutex frames;
};

// Runs `f` on the effect with the GIL released and the frame lock held.
template <typename F>
decltype(auto) Exclusive(PyEffect& fx, F&& f)
{
    // The GIL goes first and the lock second. A thread waiting for the lock while holding the GIL
    // would stop every other Python thread. On return the lock is dropped before the GIL is taken
    // back, so no thread waits for the GIL with the lock in hand.
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> lock(fx.frames);
    // `f` runs without the GIL and so must not touch Python objects. An exception unwinds both
    // guards, so it is translated with the GIL held again.
    return f(fx.effect);
}

const char* KindName(kaleidos::ParamKind kind)
{
    switch (kind) {
        case kaleidos::ParamKind::Flag: return "flag";
        case kaleidos::ParamKind::Integer: return "integer";
        case kaleidos::ParamKind::Enumeration: return "enumeration";
        case kaleidos::ParamKind::Color: return "color";
    }
    return "integer";
}

// The picture an array holds, as the host library addresses it: rows at any
// distance (a negative one is a bottom-up picture seen from its last row),
// pixels packed within a row.
struct Layout {
    // Points to the row at the lowest address, which is the last row of the picture when bottomUp
    // is set; stride is therefore never negative.
    uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    ptrdiff_t stride = 0;
    bool bottomUp = false;
    kaleidos::PixelFormat format = kaleidos::PixelFormat::BGR24;
    int channels = 0;
    // The bytes the picture touches, for overlap checks.
    const uint8_t* lo = nullptr;
    const uint8_t* hi = nullptr;
};

// The shape and type of a frame; throws TypeError or ValueError.
void CheckFrame(const py::array& a, const char* what)
{
    // Compares the dtype objects themselves, which works because NumPy keeps one built-in uint8
    // dtype.
    if (!a.dtype().is(py::dtype::of<uint8_t>()))
        throw py::type_error(std::string(what) + " must be a uint8 array, not " +
                             py::str(a.dtype()).cast<std::string>());
    const bool color = a.ndim() == 3 && (a.shape(2) == 3 || a.shape(2) == 4);
    if (a.ndim() != 2 && !color)
        throw py::value_error(std::string(what) + " must have the shape (H, W, 3), (H, W, 4) or (H, W); this one is " +
                              py::repr(py::getattr(a, "shape")).cast<std::string>());
    // The number of dimensions has to be settled before this, because shape(0) and shape(1) throw
    // on an array that lacks them.
    if (a.shape(0) < 1 || a.shape(1) < 1)
        throw py::value_error(std::string(what) + " is empty");
    // Usable narrows both numbers to int32_t without a check of its own.
    if (a.shape(0) > INT32_MAX || a.shape(1) > INT32_MAX)
        throw py::value_error(std::string(what) + " is too large");
}

// The layout of `a` when the host library can use its memory as it is.
std::optional<Layout> Usable(const py::array& a)
{
    // Expects an array that CheckFrame has accepted.
    Layout l;
    l.height = static_cast<int32_t>(a.shape(0));
    l.width = static_cast<int32_t>(a.shape(1));
    l.channels = a.ndim() == 3 ? static_cast<int>(a.shape(2)) : 1;
    l.format = l.channels == 3 ? kaleidos::PixelFormat::BGR24
               : l.channels == 4 ? kaleidos::PixelFormat::BGRA32
                                 : kaleidos::PixelFormat::Gray8;
    // Channels must lie side by side in ascending order. A frame flipped from RGB to BGR with [:,
    // :, ::-1] has a stride of -1 here and has to be copied.
    if (a.ndim() == 3 && a.strides(2) != 1) return std::nullopt;
    // Pixels must be adjacent too: taking every second column of a three-channel frame gives a
    // stride of 6 instead of 3.
    if (a.strides(1) != l.channels) return std::nullopt;
    const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(l.width) * l.channels;
    const ptrdiff_t s = a.strides(0);
    // Rows closer together than their own length share bytes, as in a broadcast array with a row
    // stride of 0. With a single row the stride has no meaning and is ignored.
    if (l.height > 1 && (s < 0 ? -s : s) < rowBytes) return std::nullopt;
    // The const is cast off because one Layout serves input and output alike; RunFrame reads the
    // input through a FrameView, and Process checks that the output is writeable.
    auto* first = static_cast<uint8_t*>(const_cast<void*>(a.data()));
    if (s < 0 && l.height > 1) {
        // For 4 rows of 1920 bytes with a stride of -1920, NumPy's first row lies highest in
        // memory. Adding -1920 * 3 reaches the lowest one, and the stride becomes 1920.
        l.data = first + s * (l.height - 1);
        l.stride = -s;
        l.bottomUp = true;
    } else {
        l.data = first;
        l.stride = l.height > 1 ? s : rowBytes;
    }
    l.lo = l.data;
    // The last row counts without its padding, which needn't belong to the array: 4 rows of 1920
    // bytes at a stride of 2048 span 2048 * 3 + 1920 = 8064 bytes.
    l.hi = l.data + l.stride * (l.height - 1) + rowBytes;
    return l;
}

// Compares whole address ranges, so the left and right halves of one image count as overlapping
// although they share no pixel. That costs a copy but gives no wrong result.
bool Overlap(const Layout& a, const Layout& b) { return a.lo < b.hi && b.lo < a.hi; }

bool SameView(const Layout& a, const Layout& b)
{
    // Size and format are left out because Process has already required equal shapes.
    return a.data == b.data && a.stride == b.stride && a.bottomUp == b.bottomUp;
}

void RunFrame(PyEffect& fx, const Layout& in, const Layout& out)
{
    kaleidos::FrameView src{in.data, in.width, in.height, in.stride, in.format, in.bottomUp};
    kaleidos::MutableFrameView dst{out.data, out.width, out.height, out.stride, out.format, out.bottomUp};
    // Both views are built before the GIL is released, and the lambda uses nothing but them. The
    // arrays they point into are kept alive by the caller.
    Exclusive(fx, [&](kaleidos::Effect& e) { e.process(src, dst); });
}

void Process(PyEffect& fx, py::array src, py::array dst)
{
    CheckFrame(src, "the frame");
    CheckFrame(dst, "out");
    // The shape includes the channel count, so input and output always get the same pixel format.
    if (!py::getattr(src, "shape").equal(py::getattr(dst, "shape")))
        throw py::value_error("out has the shape " + py::repr(py::getattr(dst, "shape")).cast<std::string>() +
                              ", the frame " + py::repr(py::getattr(src, "shape")).cast<std::string>());
    if (!dst.writeable()) throw py::value_error("out is read-only");
    const kaleidos::EffectInfo& info = fx.effect.info();
    // Checked here so that a small frame raises ValueError with both sizes in the message.
    if (src.shape(1) < info.minWidth || src.shape(0) < info.minHeight)
        throw py::value_error("the " + info.title + " effect needs frames of at least " +
                              std::to_string(info.minWidth) + "x" + std::to_string(info.minHeight) +
                              "; this frame is " + std::to_string(src.shape(1)) + "x" + std::to_string(src.shape(0)));

    py::module_ np = py::module_::import("numpy");
    // Frames the host library cannot read in place are copied to a packed one.
    std::optional<Layout> in = Usable(src);
    // Declared outside the branch because `in` only points into this array, which has to live
    // until RunFrame is done.
    py::array packedIn;
    if (!in) {
        // The copy has packed rows, so the second Usable succeeds and `in` can be dereferenced
        // below.
        packedIn = np.attr("ascontiguousarray")(src);
        in = Usable(packedIn);
    }
    // An output the library cannot write in place, or one that overlaps the
    // input other than as the very same view, is written through a copy.
    std::optional<Layout> out = Usable(dst);
    // The very same view is allowed because the effect can work in place. If the input was copied
    // above, it no longer shares memory with dst, so even an overlapping dst can be written
    // directly.
    if (out && (!Overlap(*in, *out) || SameView(*in, *out))) {
        RunFrame(fx, *in, *out);
        return;
    }
    // The order is given because empty_like would otherwise imitate the memory layout of src,
    // which may be the one Usable rejects.
    py::array staged = np.attr("empty_like")(src, py::arg("order") = "C");
    RunFrame(fx, *in, *Usable(staged));
    // copyto handles whatever strides dst has. As it runs last, a frame that fails on this path
    // leaves dst untouched.
    np.attr("copyto")(dst, staged);
}

py::tuple SetResultTuple(const kaleidos::SetResult& r)
{
    // The position of each value is the interface here, so the Python side must unpack them in
    // this order.
    return py::make_tuple(r.requested, r.stored, r.clamped, r.pending, r.message);
}

}  // namespace

PYBIND11_MODULE(_kaleidos, m)
{
    m.doc() = "The Kaleidos host library; use the kaleidos package instead.";

    g_error = PyErr_NewExceptionWithDoc(
        "kaleidos.Error",
        "A failure of the effects: a settings file that does not load, a frame the effect refuses, "
        "a module that cannot be loaded. `code` is the module's result code, or 0.",
        PyExc_RuntimeError, nullptr);
    m.add_object("Error", py::handle(g_error));
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            // Any exception other than kaleidos::Error leaves this function again, and pybind11
            // offers it to its other translators.
            if (p) std::rethrow_exception(p);
        } catch (const kaleidos::Error& e) {
            // The instance is made by hand, not from a message alone, so that `code` can be set on
            // it before it is raised.
            py::object error = py::reinterpret_borrow<py::object>(g_error)(e.what());
            error.attr("code") = e.code();
            PyErr_SetObject(g_error, error.ptr());
        }
    });

    py::class_<kaleidos::ParamInfo>(m, "ParamInfo", "One parameter as the effect describes it.")
        .def_readonly("name", &kaleidos::ParamInfo::name)
        .def_readonly("dispid", &kaleidos::ParamInfo::dispid)
        .def_readonly("key", &kaleidos::ParamInfo::key)
        .def_property_readonly("kind", [](const kaleidos::ParamInfo& p) { return KindName(p.kind); })
        .def_readonly("default", &kaleidos::ParamInfo::defaultValue)
        .def_readonly("minimum", &kaleidos::ParamInfo::minimum)
        .def_readonly("maximum", &kaleidos::ParamInfo::maximum)
        .def_readonly("clamped", &kaleidos::ParamInfo::clamped)
        .def_readonly("frame_dependent", &kaleidos::ParamInfo::frameDependent)
        .def_property_readonly("values",
                               [](const kaleidos::ParamInfo& p) {
                                   // Plain (name, value) tuples spare EnumValue a Python class of
                                   // its own. The list is new at each access, so changing it does
                                   // not affect the effect.
                                   py::list values;
                                   for (const kaleidos::EnumValue& v : p.values)
                                       values.append(py::make_tuple(v.name, v.value));
                                   return values;
                               })
        .def_readonly("enum_name", &kaleidos::ParamInfo::enumName)
        .def_readonly("help", &kaleidos::ParamInfo::help);

    py::class_<kaleidos::EffectInfo>(m, "EffectInfo", "One effect as the module describes it.")
        .def_readonly("name", &kaleidos::EffectInfo::name)
        .def_readonly("title", &kaleidos::EffectInfo::title)
        .def_readonly("display_name", &kaleidos::EffectInfo::displayName)
        .def_readonly("settings_key", &kaleidos::EffectInfo::settingsKey)
        .def_readonly("clsid", &kaleidos::EffectInfo::clsid)
        .def_readonly("min_width", &kaleidos::EffectInfo::minWidth)
        .def_readonly("min_height", &kaleidos::EffectInfo::minHeight)
        .def_readonly("params", &kaleidos::EffectInfo::params);

    // The policy stops Python from copying or freeing the descriptions, which belong to the host
    // library. FilterInfo-like lookups by identity aside, each entry simply refers to the
    // library's own object.
    m.def(
        "effects", [] { return &kaleidos::effects(); }, py::return_value_policy::reference,
        "The seven effects, in the module's order.");
    m.def(
        "find_effect", [](const std::string& name) { return &kaleidos::findEffect(name); },
        py::return_value_policy::reference, "The effect a name names; raises Error naming the closest ones.");
    m.def(
        "set_max_threads",
        [](int count) {
            // A negative count is refused here so that the caller gets a ValueError.
            if (count < 0)
                throw py::value_error("set_max_threads takes 0 (every core) or more, not " + std::to_string(count));
            kaleidos::setMaxThreads(count);
        },
        py::arg("count"),
        "Caps the worker threads the effects split each frame across, for the whole process (0: every core; "
        "KALEIDOS_THREADS caps it too). The bytes are the same at every count.");
    m.def("fold_name", &kaleidos::foldName, "A name as names are compared: lower case, no ' ', '_' or '-'.");
    m.def("closest_names", &kaleidos::closestNames, py::arg("name"), py::arg("candidates"), py::arg("limit") = 3,
          "The candidates nearest to name, as \"a, b or c\".");
    m.def("pack_color", &kaleidos::packColor, "The stored form of red, green, blue.");
    m.def(
        "unpack_color",
        [](int32_t c) { return py::make_tuple(kaleidos::colorRed(c), kaleidos::colorGreen(c), kaleidos::colorBlue(c)); },
        "Red, green, blue of a stored colour.");

    py::class_<PyEffect>(m, "Effect", "An open effect.")
        .def(py::init([](const std::string& name, bool userStored) {
                 kaleidos::OpenOptions options;
                 options.mode = userStored ? kaleidos::SettingsMode::UserStored : kaleidos::SettingsMode::HostRules;
                 // Opening an effect may take time, so other Python threads run meanwhile. That is
                 // possible because name and options are C++ objects by now.
                 py::gil_scoped_release release;
                 // pybind11 takes ownership of the pointer and deletes it with the Python object.
                 return new PyEffect(kaleidos::Effect(name, options));
             }),
             py::arg("name"), py::arg("user_stored") = false)
        .def_property_readonly(
            "info", [](const PyEffect& fx) { return &fx.effect.info(); }, py::return_value_policy::reference_internal)
        .def("current_param", [](const PyEffect& fx, const std::string& name) { return fx.effect.currentParam(name); })
        .def("get", [](const PyEffect& fx, const std::string& name) { return fx.effect.get(name); })
        .def("set", [](PyEffect& fx, const std::string& name,
                       int32_t value) { return SetResultTuple(fx.effect.set(name, value)); })
        .def("set_area", [](PyEffect& fx, int32_t l, int32_t t, int32_t r,
                            int32_t b) { fx.effect.setArea(l, t, r, b); })
        .def("reset_to_defaults",
             [](PyEffect& fx) { Exclusive(fx, [](kaleidos::Effect& e) { e.resetToDefaults(); }); })
        .def("load_stored", [](PyEffect& fx) { Exclusive(fx, [](kaleidos::Effect& e) { e.loadStored(); }); })
        .def("keep_settings",
             [](PyEffect& fx) { Exclusive(fx, [](kaleidos::Effect& e) { e.keepSettings(); }); })
        .def("import_settings",
             [](PyEffect& fx, const std::string& path) {
                 Exclusive(fx, [&](kaleidos::Effect& e) { e.importSettings(path); });
             })
        .def("export_settings",
             [](PyEffect& fx, const std::string& path) {
                 Exclusive(fx, [&](kaleidos::Effect& e) { e.exportSettings(path); });
             })
        .def("save_to_memory",
             [](PyEffect& fx) {
                 // The bytes are collected in a C++ vector first, because a Python object may be
                 // created only once Exclusive has taken the GIL back.
                 std::vector<uint8_t> data = Exclusive(fx, [](kaleidos::Effect& e) { return e.saveToMemory(); });
                 return py::bytes(reinterpret_cast<const char*>(data.data()), data.size());
             })
        .def("load_from_memory",
             [](PyEffect& fx, const py::buffer& data) {
                 py::buffer_info b = data.request();
                 // The library gets a bare pointer and a length, so gaps would be read as data: a
                 // uint8 array sliced with [::2] has a stride of 2 and is refused.
                 if (b.itemsize != 1 || b.ndim != 1 || b.strides[0] != 1)
                     throw py::type_error("settings must be bytes or another contiguous byte buffer");
                 // Pointer and size are taken while the GIL is held. `b` keeps the buffer exported
                 // until the load has finished, so the memory stays valid without the GIL.
                 const auto* p = static_cast<const uint8_t*>(b.ptr);
                 const auto size = static_cast<size_t>(b.size);
                 Exclusive(fx, [&](kaleidos::Effect& e) { e.loadFromMemory(p, size); });
             })
        .def("process", &Process, py::arg("src"), py::arg("dst"))
        .def("reset", [](PyEffect& fx) { Exclusive(fx, [](kaleidos::Effect& e) { e.reset(); }); })
        .def_property_readonly("frame_size", [](const PyEffect& fx) {
            return py::make_tuple(fx.effect.frameWidth(), fx.effect.frameHeight());
        });
}
