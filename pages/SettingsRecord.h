// Moving a page's settings record to and from its filter. Each page lists its
// fields once, in record order, as (field, getter, putter) triples through an
// Exchange function; reading and writing walk that one list, so the order of
// connection reads, apply writes and revert writes cannot drift apart.
#pragma once
#include "platform/com/types.h"

namespace settings_record {

// Gets every field; a failing get leaves the field as it was.
struct Read {
    template <class I, class T, class V>
    void operator()(I* effect, T& field, HRESULT (I::*get)(V*), HRESULT (I::*)(V)) const
    {
        V value = static_cast<V>(field);
        (effect->*get)(&value);
        field = static_cast<T>(value);
    }
};

// Puts every field; results are not examined.
struct Write {
    template <class I, class T, class V>
    void operator()(I* effect, T& field, HRESULT (I::*)(V*), HRESULT (I::*put)(V)) const
    {
        (effect->*put)(static_cast<V>(field));
    }
};

}  // namespace settings_record
