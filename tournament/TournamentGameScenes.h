#pragma once
// The layout of a tournament round: the endless game's board and bars with the round clock (its
// text and bar) in the top bar, around a TournamentGameScene.
namespace eng {
class Node;
}
class TournamentGameScene;

TournamentGameScene* BuildTournamentGameScene(eng::Node* root);
