// Media types and the video format blocks, with the byte layout every peer
// relies on pinned by static_asserts.
#pragma once
#include <cstring>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/unknown.h"

// Describes one stream format. The plain struct has no destructor, so whoever holds one must call
// FreeMediaType, or use CMediaType, to give up the format block and the interface.
struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    // Meaningful only while bFixedSizeSamples is set; SetVariableSize and SetSampleSize(0) leave
    // the old number here.
    ULONG lSampleSize;
    // Tells how to read pbFormat: FORMAT_VideoInfo means a VIDEOINFOHEADER, FORMAT_VideoInfo2 a
    // VIDEOINFOHEADER2. Check it and cbFormat before casting.
    GUID formattype;
    // Counted reference or null: CopyMediaType adds one and FreeMediaType releases it.
    IUnknown* pUnk;
    // Bytes at pbFormat; the two change together, with 0 going with a null pointer after a reset.
    ULONG cbFormat;
    BYTE* pbFormat;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // For RGB bitmaps the sign gives the row order: positive is bottom-up, negative is top-down,
    // so take the absolute value for the number of rows.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    // Either one of the BI_ constants or a FOURCC code for other pixel formats.
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // For palette formats, 0 means the full table for the bit depth, which is 256 entries at 8
    // bits.
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// A palette entry, stored blue first, which is the reverse of the usual RGB order.
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

// Packed like the platform's: REFERENCE_TIME follows two 32-bit fields with no gap.
#pragma pack(push, 4)
struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    // In units of 100 ns: 25 frames per second is 400000.
    REFERENCE_TIME AvgTimePerFrame;
    // Last on purpose, as colour masks or a palette may follow directly behind it in the format
    // block. cbFormat can therefore be larger than this struct.
    BITMAPINFOHEADER bmiHeader;
};

struct VIDEOINFOHEADER2 {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    // The six 32-bit fields from here on are what sets this header apart from VIDEOINFOHEADER;
    // they move bmiHeader from offset 48 to 72, so the two cannot be cast to each other.
    DWORD dwInterlaceFlags;
    DWORD dwCopyProtectFlags;
    DWORD dwPictAspectRatioX;
    DWORD dwPictAspectRatioY;
    DWORD dwControlFlags;
    DWORD dwReserved2;
    BITMAPINFOHEADER bmiHeader;
};
#pragma pack(pop)

static_assert(offsetof(VIDEOINFOHEADER, rcTarget) == 16);
// Two 16-byte rectangles and two 4-byte fields: 32 + 8 = 40.
static_assert(offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == 40);
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48);
static_assert(sizeof(VIDEOINFOHEADER) == 88);
static_assert(offsetof(VIDEOINFOHEADER2, bmiHeader) == 72);
// 72 bytes up to the bitmap header plus its 40.
static_assert(sizeof(VIDEOINFOHEADER2) == 112);
static_assert(offsetof(BITMAPINFOHEADER, biWidth) == 4);
static_assert(offsetof(BITMAPINFOHEADER, biHeight) == 8);
static_assert(offsetof(BITMAPINFOHEADER, biBitCount) == 14);
static_assert(offsetof(BITMAPINFOHEADER, biCompression) == 16);
static_assert(offsetof(BITMAPINFOHEADER, biSizeImage) == 20);
static_assert(offsetof(BITMAPINFOHEADER, biClrUsed) == 32);

inline constexpr DWORD BI_RGB = 0;
// Three colour masks, for red, green and blue, follow the bitmap header.
inline constexpr DWORD BI_BITFIELDS = 3;

// FOURCC subtypes: the four characters, first one in the lowest byte, in the
// first group of XXXXXXXX-0000-0010-8000-00AA00389B71.
constexpr DWORD MakeFourCC(char a, char b, char c, char d)
{
    // Each char passes through BYTE first, so a negative char is not sign-extended over the higher
    // bytes. 'Y','U','Y','2' gives 0x32595559.
    return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}
constexpr GUID FourCCSubtype(DWORD fourcc)
{
    // Only the first group varies, so the code can be read back from Data1 of such a GUID.
    return GUID{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

inline constexpr GUID MEDIATYPE_Video = FourCCSubtype(MakeFourCC('v', 'i', 'd', 's'));
inline constexpr GUID MEDIATYPE_Audio = FourCCSubtype(MakeFourCC('a', 'u', 'd', 's'));
inline constexpr GUID MEDIATYPE_Stream{0xE436EB83, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

// The RGB subtypes are fixed GUIDs, not FOURCC ones, so Data1 holds no character code for them.
inline constexpr GUID MEDIASUBTYPE_RGB8{0xE436EB7A, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB565{0xE436EB7B, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB555{0xE436EB7C, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB24{0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB32{0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_ARGB1555{0x297C55AF, 0xE209, 0x4CB3, {0xB7, 0x57, 0xC7, 0x6D, 0x6B, 0x9C, 0x88, 0xA8}};
// Same 32-bit pixel size as RGB32, but the fourth byte carries alpha; as the GUIDs differ, the two
// never compare equal.
inline constexpr GUID MEDIASUBTYPE_ARGB32{0x773C9AC0, 0x3274, 0x11D0, {0xB7, 0x24, 0x00, 0xAA, 0x00, 0x6C, 0x1A, 0x01}};
inline constexpr GUID MEDIASUBTYPE_YUY2 = FourCCSubtype(MakeFourCC('Y', 'U', 'Y', '2'));
inline constexpr GUID MEDIASUBTYPE_UYVY = FourCCSubtype(MakeFourCC('U', 'Y', 'V', 'Y'));
inline constexpr GUID MEDIASUBTYPE_YV12 = FourCCSubtype(MakeFourCC('Y', 'V', '1', '2'));
// Same sample order as YUY2 under another code. Comparison is by GUID, so code that accepts one
// has to list the other as well.
inline constexpr GUID MEDIASUBTYPE_YUYV = FourCCSubtype(MakeFourCC('Y', 'U', 'Y', 'V'));
inline constexpr GUID MEDIASUBTYPE_IYU2 = FourCCSubtype(MakeFourCC('I', 'Y', 'U', '2'));
inline constexpr GUID MEDIASUBTYPE_QGRY = FourCCSubtype(MakeFourCC('Q', 'G', 'R', 'Y'));

inline constexpr GUID FORMAT_None{0x0F6417D6, 0xC318, 0x11D0, {0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr GUID FORMAT_VideoInfo{0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID FORMAT_VideoInfo2{0xF72A76A0, 0xEB0A, 0x11D0, {0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
// The value InitMediaType gives formattype, meaning that no format has been set.
inline constexpr GUID GUID_NULL_FORMAT = GUID_NULL;

// Owning wrapper: deep-copies the format block, frees it on destruction.
class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const GUID* majortypeIn);
    // Not explicit, so a plain AM_MEDIA_TYPE converts silently, at the cost of a deep copy. A
    // failed copy is not reported here; it shows as IsValid() being false.
    CMediaType(const AM_MEDIA_TYPE& other);
    CMediaType(const CMediaType& other);
    CMediaType& operator=(const AM_MEDIA_TYPE& other);
    CMediaType& operator=(const CMediaType& other);
    ~CMediaType();

    // Deep copy; E_OUTOFMEMORY leaves this type emptied.
    HRESULT Set(const AM_MEDIA_TYPE& other);
    bool operator==(const CMediaType& other) const;
    bool operator!=(const CMediaType& other) const { return !(*this == other); }
    // Tests only that a major type is set; subtype and format are not looked at.
    bool IsValid() const { return !(majortype == GUID_NULL); }

    // This and the next two return pointers into the object itself, which are valid only as long
    // as it lives.
    const GUID* Type() const { return &majortype; }
    const GUID* Subtype() const { return &subtype; }
    const GUID* FormatType() const { return &formattype; }
    ULONG FormatLength() const { return cbFormat; }
    // Borrowed: the pointer goes stale once Set, SetFormat, AllocFormatBuffer or ResetFormatBuffer
    // replaces the block.
    BYTE* Format() const { return pbFormat; }

    // The GUID setters dereference without a test, so the pointer must not be null, unlike in the
    // constructor.
    void SetType(const GUID* t) { majortype = *t; }
    void SetSubtype(const GUID* t) { subtype = *t; }
    void SetFormatType(const GUID* t) { formattype = *t; }
    void SetSampleSize(ULONG size);
    void SetVariableSize() { bFixedSizeSamples = FALSE; }
    void SetTemporalCompression(BOOL b) { bTemporalCompression = b; }
    // Replaces the format block with a copy of `length` bytes.
    bool SetFormat(const BYTE* format, ULONG length);
    // Grows or allocates the block to `length` bytes; new bytes are zero.
    BYTE* AllocFormatBuffer(ULONG length);
    void ResetFormatBuffer();
    void InitMediaType();
};

// Free a media type's format block and interface, as the framework's helpers do.
void FreeMediaType(AM_MEDIA_TYPE& mt);
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
// Task-memory media types handed across interfaces (type enumerators).
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);
// Counterpart of CreateMediaType: frees the contents and then the struct itself, so it must not be
// given a type on the stack or inside another object. Null is accepted.
void DeleteMediaType(AM_MEDIA_TYPE* mt);
