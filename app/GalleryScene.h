#pragma once
// "Gallery": every block face and icon on one screen, a button per sound, and buttons that open
// each framework popup, the spinner, the scene fade and a floating message. For reviewing the art
// and the popup framework by eye and from the console.
void RegisterGalleryScene();
