extends Node2D

const SPEED := 220.0
const FIELD := Rect2(16, 46, 448, 218)

var player := Vector2(122, 152)
var star := Vector2(224, 152)
var score := 0


func _process(delta: float) -> void:
	var direction := Vector2(
		Input.get_axis("ui_left", "ui_right"),
		Input.get_axis("ui_up", "ui_down")
	)
	player += direction * SPEED * delta
	player.x = clamp(player.x, FIELD.position.x, FIELD.end.x)
	player.y = clamp(player.y, FIELD.position.y, FIELD.end.y)
	if player.distance_to(star) < 23.0:
		score += 1
		$Score.text = "Звёзды: %d" % score
		star = Vector2(randf_range(34.0, 446.0), randf_range(66.0, 247.0))
		if star.distance_to(player) < 48.0:
			star.x = 40.0 if player.x > 240.0 else 440.0
	queue_redraw()


func _draw() -> void:
	draw_rect(FIELD, Color("#25344a"), false, 2.0)
	draw_circle(star, 9.0, Color("#ffda88"))
	draw_circle(player, 13.0, Color("#99dbff"))
