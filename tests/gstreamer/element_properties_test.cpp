// What gst-inspect shows: seven elements with every effect parameter as a
// typed, ranged, documented, controllable property.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>

#include "tests/gstreamer/harness.h"

namespace kaleidos_gst_test {
namespace {

// "keep-original-surroundings" and "KeepOriginalSurroundings" both give
// "keeporiginalsurroundings".
std::string Folded(const std::string& name)
{
    // Folding lets the dashed property names be matched with the effect table's names without a
    // second list of spellings. The cast to unsigned char is needed because tolower is undefined
    // for negative char values.
    std::string out;
    for (char c : name)
        if (c != '-' && c != '_')
            out += char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Owns one element for the length of a scope. The element is null when the factory is unknown, so
// the destructor tests for it. Do not copy an Element: both copies would drop the same reference.
struct Element {
    explicit Element(const std::string& factory) : element(gst_element_factory_make(factory.c_str(), nullptr)) {}
    ~Element()
    {
        if (element)
            gst_object_unref(element);
    }
    GstElement* element;
};

// The effect's own properties: those its element type adds.
std::map<std::string, GParamSpec*> OwnProperties(GstElement* element)
{
    std::map<std::string, GParamSpec*> own;
    guint count = 0;
    // The list also holds the properties inherited from the base classes, such as "name";
    // comparing owner_type leaves those out.
    GParamSpec** pspecs = g_object_class_list_properties(G_OBJECT_GET_CLASS(element), &count);
    for (guint i = 0; i < count; ++i)
        if (pspecs[i]->owner_type == G_OBJECT_TYPE(element))
            own[pspecs[i]->name] = pspecs[i];
    // Only the array belongs to the caller. The specs belong to the class, so the pointers in the
    // map are good while the element keeps its class alive.
    g_free(pspecs);
    return own;
}

// Checks the registered elements against kaleidos::effects() in both directions: every parameter
// has its property, and no property is left without a parameter.
TEST(GstInspect, SevenElementsWithEveryParameterAsAControllableProperty)
{
    GstPlugin* plugin = gst_registry_find_plugin(gst_registry_get(), "kaleidos");
    ASSERT_NE(plugin, nullptr) << "libgstkaleidos.so is not on GST_PLUGIN_PATH";
    // The lookup returned a reference of its own; the plugin was wanted only to show that it is
    // registered.
    gst_object_unref(plugin);
    ASSERT_EQ(kaleidos::effects().size(), 7u);

    for (const kaleidos::EffectInfo& effect : kaleidos::effects()) {
        const std::string factoryName = "kaleidos" + effect.name;
        SCOPED_TRACE(factoryName);
        GstElementFactory* factory = gst_element_factory_find(factoryName.c_str());
        ASSERT_NE(factory, nullptr);
        EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS), "Filter/Effect/Video");
        const std::string description = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_DESCRIPTION);
        EXPECT_FALSE(description.empty());
        EXPECT_EQ(description.find('\n'), std::string::npos);
        gst_object_unref(factory);

        Element e(factoryName);
        ASSERT_NE(e.element, nullptr);
        auto own = OwnProperties(e.element);
        ASSERT_EQ(own.count("settings-file"), 1u);
        // This property has no entry among the effect's parameters, so it is taken out before the
        // counts are compared.
        own.erase("settings-file");
        // Equal counts, together with the lookup of each parameter below, rule out extra
        // properties. With 5 parameters and 6 properties, every lookup could pass and only this
        // line would fail.
        ASSERT_EQ(own.size(), effect.params.size());
        std::map<std::string, GParamSpec*> byFolded;
        for (const auto& [name, pspec] : own) {
            byFolded[Folded(name)] = pspec;
            EXPECT_TRUE(std::none_of(name.begin(), name.end(), [](char c) { return std::isupper(c) || c == '_'; }))
                << name << ": names are lower case with dashes";
        }
        for (const kaleidos::ParamInfo& param : effect.params) {
            SCOPED_TRACE(param.name);
            // Checked before the lookup with [], which would otherwise insert a null spec for a
            // missing name and crash on the next use.
            ASSERT_EQ(byFolded.count(Folded(param.name)), 1u);
            GParamSpec* pspec = byFolded[Folded(param.name)];
            const auto wanted = GParamFlags(G_PARAM_READWRITE | GST_PARAM_CONTROLLABLE | GST_PARAM_MUTABLE_PLAYING);
            // Masking with `wanted` requires these flags but lets a property carry others as well.
            EXPECT_EQ(pspec->flags & wanted, wanted);
            EXPECT_FALSE(std::string(g_param_spec_get_blurb(pspec)).empty());

            GValue value = G_VALUE_INIT;
            g_value_init(&value, pspec->value_type);
            g_object_get_property(G_OBJECT(e.element), pspec->name, &value);
            // Compares the value a fresh instance holds with the default its spec declares. The
            // two are set in different places, so an instance that starts from other values would
            // fail here.
            EXPECT_TRUE(g_param_value_defaults(pspec, &value)) << "a new element reads its defaults";
            g_value_unset(&value);

            // The parameter's kind decides which spec type is expected. The type is asserted
            // before each cast macro is used, because reading the fields of the wrong spec type
            // would give meaningless numbers.
            switch (param.kind) {
            case kaleidos::ParamKind::Flag:
                ASSERT_TRUE(G_IS_PARAM_SPEC_BOOLEAN(pspec));
                // The table keeps a flag's default as a number; the comparison with 0 turns it
                // into true or false to match the gboolean.
                EXPECT_EQ(G_PARAM_SPEC_BOOLEAN(pspec)->default_value, param.defaultValue != 0);
                break;
            case kaleidos::ParamKind::Integer: {
                ASSERT_TRUE(G_IS_PARAM_SPEC_INT(pspec));
                const GParamSpecInt* range = G_PARAM_SPEC_INT(pspec);
                EXPECT_EQ(range->default_value, param.defaultValue);
                // The range is compared only for limits that are fixed and enforced. A
                // frame-dependent limit is not known until caps are set, so the spec cannot state
                // the final one.
                if (param.clamped && !param.frameDependent) {
                    EXPECT_EQ(range->minimum, param.minimum);
                    EXPECT_EQ(range->maximum, param.maximum);
                }
                break;
            }
            case kaleidos::ParamKind::Enumeration: {
                ASSERT_TRUE(G_IS_PARAM_SPEC_ENUM(pspec));
                EXPECT_EQ(G_PARAM_SPEC_ENUM(pspec)->default_value, param.defaultValue);
                GEnumClass* values = G_PARAM_SPEC_ENUM(pspec)->enum_class;
                // The same number of values, with each table value found in the enum class, means
                // that neither side has one the other lacks.
                ASSERT_EQ(values->n_values, param.values.size());
                for (const kaleidos::EnumValue& v : param.values)
                    EXPECT_NE(g_enum_get_value(values, v.value), nullptr) << v.name;
                break;
            }
            case kaleidos::ParamKind::Color:
                ASSERT_TRUE(G_IS_PARAM_SPEC_UINT(pspec));
                // Colours are 24-bit numbers, so the largest is 0xFFFFFF with nothing in the top
                // byte.
                EXPECT_EQ(G_PARAM_SPEC_UINT(pspec)->maximum, 0xFFFFFFu);
                break;
            }
        }
    }
}

// A few rows read off the effect descriptions by hand, in GStreamer's terms.
TEST(GstInspect, PropertiesReadAsTheEffectDescriptionsSay)
{
    // These numbers are written out here instead of being read from kaleidos::effects(). The test
    // above would agree with a wrong entry in that table, as it compares against it; this one
    // would not.
    const struct {
        const char* factory;
        const char* property;
        gint minimum, maximum, defaultValue;
    } ints[] = {
        {"kaleidoslens", "refraction", 10, 160, 20},     {"kaleidosglasstile", "tile-width", 2, 50, 20},
        {"kaleidosglasstile", "refraction", 2, 10, 2},   {"kaleidosrain", "wave-speed", 1, 10, 2},
        {"kaleidosrain", "density", 1, 100, 8},          {"kaleidosdizzy", "zoom-level", 0, 1000, 10},
        {"kaleidosdizzy", "rotation-speed", 0, 1000, 20}, {"kaleidosbumpmap", "light-angle", 0, 360, 135},
        {"kaleidosbumpmap", "elevation", 0, 90, 45},     {"kaleidosbumpmap", "depth", 1, 65, 3},
        {"kaleidosbumpmap", "ambient", 0, 255, 0},       {"kaleidosaging", "maximum-scratches", 0, 100, 2},
        {"kaleidosaging", "dust-density", 0, 100, 1},    {"kaleidosmaze", "divisions", 0, 64, 8},
    };
    for (const auto& row : ints) {
        // A failure is then reported with a name such as "kaleidoslens.refraction", which tells
        // the rows of the loop apart.
        SCOPED_TRACE(std::string(row.factory) + "." + row.property);
        Element e(row.factory);
        GParamSpec* pspec = g_object_class_find_property(G_OBJECT_GET_CLASS(e.element), row.property);
        ASSERT_NE(pspec, nullptr);
        ASSERT_TRUE(G_IS_PARAM_SPEC_INT(pspec));
        EXPECT_EQ(G_PARAM_SPEC_INT(pspec)->minimum, row.minimum);
        EXPECT_EQ(G_PARAM_SPEC_INT(pspec)->maximum, row.maximum);
        EXPECT_EQ(G_PARAM_SPEC_INT(pspec)->default_value, row.defaultValue);
    }

    // Stays in scope to the end of the test because `klass` and the specs found through it are
    // borrowed from its class.
    Element aging("kaleidosaging");
    GObjectClass* klass = G_OBJECT_GET_CLASS(aging.element);
    // Colours as 0xRRGGBB.
    EXPECT_EQ(G_PARAM_SPEC_UINT(g_object_class_find_property(klass, "dust-color"))->default_value, 0x101010u);
    EXPECT_EQ(G_PARAM_SPEC_UINT(g_object_class_find_property(klass, "pits-color"))->default_value, 0xC0C0C0u);
    const struct {
        const char* property;
        // A set, so the order in which the enum registers its values does not matter, while a
        // missing or an additional nick still fails.
        std::set<std::string> nicks;
        const char* defaultNick;
    } enums[] = {
        {"movie-colors", {"all", "ch1", "ch2", "ch3", "luminance"}, "all"},
        {"dust-color-type", {"random", "original", "custom"}, "original"},
        {"pits-color-type", {"random", "original", "custom"}, "original"},
    };
    for (const auto& row : enums) {
        SCOPED_TRACE(row.property);
        GParamSpec* pspec = g_object_class_find_property(klass, row.property);
        ASSERT_TRUE(pspec && G_IS_PARAM_SPEC_ENUM(pspec));
        GEnumClass* values = G_PARAM_SPEC_ENUM(pspec)->enum_class;
        std::set<std::string> nicks;
        for (guint i = 0; i < values->n_values; ++i)
            nicks.insert(values->values[i].value_nick);
        EXPECT_EQ(nicks, row.nicks);
        // The spec stores the default as a number, so it is turned into its nick through the enum
        // class first. For "movie-colors" the number must lead to "all".
        EXPECT_STREQ(g_enum_get_value(values, G_PARAM_SPEC_ENUM(pspec)->default_value)->value_nick, row.defaultNick);
    }

    Element lens("kaleidoslens");
    GObjectClass* lensClass = G_OBJECT_GET_CLASS(lens.element);
    EXPECT_TRUE(G_PARAM_SPEC_BOOLEAN(g_object_class_find_property(lensClass, "keep-original-surroundings"))->default_value);
    EXPECT_TRUE(G_PARAM_SPEC_BOOLEAN(g_object_class_find_property(lensClass, "enabled"))->default_value);
    EXPECT_FALSE(G_PARAM_SPEC_BOOLEAN(g_object_class_find_property(lensClass, "effect-area-enabled"))->default_value);
    // The area's edges follow the frame, so only their lower ends are fixed.
    EXPECT_EQ(G_PARAM_SPEC_INT(g_object_class_find_property(lensClass, "left"))->minimum, 0);
    // The right edge starts at 1 where the left starts at 0, so the smallest values still span one
    // column.
    EXPECT_EQ(G_PARAM_SPEC_INT(g_object_class_find_property(lensClass, "right"))->minimum, 1);
    EXPECT_EQ(G_PARAM_SPEC_INT(g_object_class_find_property(lensClass, "right"))->default_value, 1);
}

// Frame-dependent values given before the caps are clamped once the size is known.
TEST(GstInspect, FrameDependentValuesAreClampedAtTheNegotiatedSize)
{
    // The order matters: both values are set while no frame size is known, then the caps bring the
    // size, and only after a frame has gone through are the values read back.
    Harness h("kaleidosaging");
    h.Set("scratch-height", "5000");
    h.Set("right", "900");
    h.SetCaps(CapsFor("BGR", 21, 15));
    ASSERT_EQ(h.Push(Pattern(21, 15, kaleidos::PixelFormat::BGR24, 1), 0), GST_FLOW_OK);
    // Takes the output frame off the harness; its pixels are not looked at, since only the
    // property values matter here.
    h.Pull();
    // On a frame 21 wide and 15 high, 5000 comes down to the height, 15, and 900 to the width, 21.
    // The clamped numbers are what the properties report, not the ones that were set.
    EXPECT_EQ(h.GetInt("scratch-height"), 15);
    EXPECT_EQ(h.GetInt("right"), 21);
}

}  // namespace
}  // namespace kaleidos_gst_test
