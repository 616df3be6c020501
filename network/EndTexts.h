#pragma once
// What the menu says when a network match or a watch ends in the same way:
// one wording for both.
namespace end_texts {
inline constexpr const char* ENDED = "Verbindung beendet";
inline constexpr const char* LOST =
    "Verbindung verloren: das andere Spiel antwortet nicht mehr";
inline constexpr const char* NO_ANSWER =
    "Keine Verbindung: unter dieser Adresse antwortet kein Spiel";
inline constexpr const char* BAD_PACKETS =
    "Das andere Spiel schickt fehlerhafte Daten; die Verbindung wurde "
    "getrennt";
}  // namespace end_texts
