/*
 * Builds an event channel's file names by appending the stream or table extension to one of its
 * two base names.
 */
#include "catalog/event_catalog.h"

namespace tabulon {

std::string event_stream_name(const EventChannel& channel) {
    return std::string(channel.base_name) + std::string(event_stream_extension);
}

std::string event_table_name(const EventChannel& channel) { return table_name(channel.base_name); }

std::string epoch_table_name(const EventChannel& channel) { return table_name(channel.epoch_base_name); }

}  // namespace tabulon
