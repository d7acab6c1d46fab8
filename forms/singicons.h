#pragma once

#include <QIcon>

/// The tool-bar icons of the data forms: the desktop theme's icon where it
/// has one, else a simple 16-by-16 drawing of our own.
namespace SingIcons {

enum Role { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh, Print, Help, Exit };

QIcon icon(Role role);

} // namespace SingIcons
