// SPDX-License-Identifier: MIT
// A message with its attribute list, as a host makes one for a plug-in
// (IHostApplication::createInstance) and as the plug-in makes its own when
// the host makes none: an id and a few integer and float attributes, held in
// the object itself. Strings and binary data are not kept. Used by the
// plug-in and by the test host. One thread at a time uses a message.
#pragma once

#include <cstring>

#include "vst3_object.h"

namespace kresl5::vst3 {

class Message final : public RefCounted {
public:
    static constexpr size_t kIdSize = 32;    // the longest id is kIdSize - 1 characters
    static constexpr size_t kAttributes = 8; // the most attributes a message holds

    // A new message with one reference, as its IMessage; null without memory.
    static IMessage* create() {
        Message* m = new (std::nothrow) Message;
        return m ? &m->message_.head : nullptr;
    }

    tresult query(const char* iid, void** obj) {
        if (sameTuid(iid, kFUnknownIid) || sameTuid(iid, kIMessageIid))
            return handOut(this, &message_.head, obj);
        if (sameTuid(iid, kIAttributeListIid)) return handOut(this, &attributes_.head, obj);
        return kNoInterface;
    }

private:
    struct Attribute {
        char id[kIdSize];
        bool isFloat;
        int64 integer;
        double number;
    };

    Message() : message_{{&kMessageTable}, this}, attributes_{{&kAttributeTable}, this} {}

    static Message& of(IMessage* m) { return *ownerOf<Message>(m); }
    static Message& of(IAttributeList* a) { return *ownerOf<Message>(a); }

    // Copies text into a buffer of kIdSize bytes; false for null or too long.
    static bool copyId(char* to, const char* text) {
        if (!text) return false;
        const size_t n = strnlen(text, kIdSize);
        if (n == kIdSize) return false;
        std::memcpy(to, text, n + 1);
        return true;
    }

    Attribute* find(AttrID id, bool isFloat) {
        if (!id) return nullptr;
        for (size_t i = 0; i < count_; ++i)
            if (std::strncmp(list_[i].id, id, kIdSize) == 0)
                return list_[i].isFloat == isFloat ? &list_[i] : nullptr;
        return nullptr;
    }
    // The attribute of that id, its type set; a new one when there is none.
    Attribute* place(AttrID id, bool isFloat) {
        if (!id) return nullptr;
        for (size_t i = 0; i < count_; ++i)
            if (std::strncmp(list_[i].id, id, kIdSize) == 0) {
                list_[i].isFloat = isFloat;
                return &list_[i];
            }
        if (count_ == kAttributes || !copyId(list_[count_].id, id)) return nullptr;
        list_[count_].isFloat = isFloat;
        return &list_[count_++];
    }

    static FIDString KRESL5_VST3_CALL getMessageID(IMessage* self) {
        Message& m = of(self);
        return m.id_[0] != '\0' ? m.id_ : nullptr;
    }
    static void KRESL5_VST3_CALL setMessageID(IMessage* self, FIDString id) {
        Message& m = of(self);
        if (!copyId(m.id_, id)) m.id_[0] = '\0';
    }
    static IAttributeList* KRESL5_VST3_CALL getAttributes(IMessage* self) {
        return &of(self).attributes_.head;
    }

    static tresult KRESL5_VST3_CALL setInt(IAttributeList* self, AttrID id, int64 value) {
        Attribute* a = of(self).place(id, false);
        if (!a) return id ? kResultFalse : kInvalidArgument;
        a->integer = value;
        return kResultOk;
    }
    static tresult KRESL5_VST3_CALL getInt(IAttributeList* self, AttrID id, int64* value) {
        const Attribute* a = of(self).find(id, false);
        if (!a || !value) return a ? kInvalidArgument : kResultFalse;
        *value = a->integer;
        return kResultOk;
    }
    static tresult KRESL5_VST3_CALL setFloat(IAttributeList* self, AttrID id, double value) {
        Attribute* a = of(self).place(id, true);
        if (!a) return id ? kResultFalse : kInvalidArgument;
        a->number = value;
        return kResultOk;
    }
    static tresult KRESL5_VST3_CALL getFloat(IAttributeList* self, AttrID id, double* value) {
        const Attribute* a = of(self).find(id, true);
        if (!a || !value) return a ? kInvalidArgument : kResultFalse;
        *value = a->number;
        return kResultOk;
    }
    static tresult KRESL5_VST3_CALL setString(IAttributeList*, AttrID, const TChar*) {
        return kNotImplemented;
    }
    static tresult KRESL5_VST3_CALL getString(IAttributeList*, AttrID, TChar*, uint32) {
        return kNotImplemented;
    }
    static tresult KRESL5_VST3_CALL setBinary(IAttributeList*, AttrID, const void*, uint32) {
        return kNotImplemented;
    }
    static tresult KRESL5_VST3_CALL getBinary(IAttributeList*, AttrID, const void**, uint32*) {
        return kNotImplemented;
    }

    static inline const IMessage::Vtbl kMessageTable = {
        KRESL5_VST3_FACET_UNKNOWN(Message, IMessage),
        &Message::getMessageID,
        &Message::setMessageID,
        &Message::getAttributes,
    };
    static inline const IAttributeList::Vtbl kAttributeTable = {
        KRESL5_VST3_FACET_UNKNOWN(Message, IAttributeList),
        &Message::setInt,
        &Message::getInt,
        &Message::setFloat,
        &Message::getFloat,
        &Message::setString,
        &Message::getString,
        &Message::setBinary,
        &Message::getBinary,
    };

    Facet<IMessage, Message> message_;
    Facet<IAttributeList, Message> attributes_;
    char id_[kIdSize] = {};
    Attribute list_[kAttributes] = {};
    size_t count_ = 0;
};

} // namespace kresl5::vst3
